#pragma once

#include "hub/MacTalkResults.h"
#include "hub/SessionCard.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// A reply read as a possible playback command. Every field but `echo` is required.
struct MacSpeechReply {
    QString verdict;
    QString transcript;
    QString address;
    QString message;
    QString command;
    QString status;
    bool risky = false;
    QList<SessionCard> candidates;
    QList<SessionCard> sessions;
    std::optional<QString> echo;

    static MacSpeechReply decode(const QJsonValue& json);
    bool operator==(const MacSpeechReply&) const = default;

    // The playback result when the reply is a bare playback command ("repeat" or "more" with a
    // status, and no address, message, candidates or sessions); none otherwise.
    std::optional<MacSpeechCommand> speechCommand() const;
};
