#pragma once

#include "hub/HeldCardAnswer.h"
#include "hub/SessionCard.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The hub's verdict on where a spoken request should go, with the wake and risk flags that decide
// whether it may be sent without review. The risk flags are worked out while decoding.
struct Suggestion {
    QString transcript;
    std::optional<QString> address;
    QString message;
    QString verdict;
    bool rejectedSpeaker = false;
    bool risky = true;
    bool tripwireRisky = true;
    std::optional<bool> autoSendVoice;
    std::optional<QString> verification;
    bool wakeAutoSend = false;
    bool ownerEnrolled = false;
    std::optional<QString> wakeTicket;
    std::optional<QString> wakeMessage;
    std::optional<bool> reportedTripwire;
    std::optional<bool> reportedRisk;
    QList<SessionCard> candidates;
    QList<SessionCard> sessions;
    std::optional<QString> card;
    std::optional<qint64> index;
    std::optional<HeldCardAnswer> heldAnswer;  // never decoded; push-to-talk fills it
    std::optional<QString> echo;
    std::optional<QString> speechStatus;
    bool uncertain = false;
    std::optional<double> cooldownSeconds;

    static Suggestion decode(const QJsonValue& json);
    bool operator==(const Suggestion&) const = default;
};
