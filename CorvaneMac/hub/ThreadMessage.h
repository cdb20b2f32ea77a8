#pragma once

#include "hub/ThreadReply.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

// A message as a thread shows it, built by the threads model from ThreadReply::Raw.
struct ThreadMessage {
    QString id;  // the hub's id, else one the threads model makes unique in the list
    bool fromUser = false;
    QString text;
    std::optional<QString> via;        // "voice" or "Corvane" for a tagged user message
    std::optional<QString> shortText;  // the shortened form shown until the user expands a long text
    std::optional<ThreadRun> run;
    std::optional<QDateTime> date;
    QList<ThreadContentBlock> attachments;

    bool operator==(const ThreadMessage&) const = default;
};

// A message this Mac is still delivering to an open thread.
struct PendingMessage {
    struct Sent {
        QString text;  // what the pending bubble shows: "Delivered", "Steered", ...
        bool operator==(const Sent&) const = default;
    };
    struct Failed {
        QString title;
        std::optional<QString> detail;
        bool retry = false;
        bool operator==(const Failed&) const = default;
    };
    struct Sending {
        bool operator==(const Sending&) const = default;
    };
    struct ConfirmationRequired {
        bool operator==(const ConfirmationRequired&) const = default;
    };
    struct QueuedOffline {
        bool operator==(const QueuedOffline&) const = default;
    };
    using State = std::variant<Sent, Failed, Sending, ConfirmationRequired, QueuedOffline>;

    qint64 id = 0;
    QString text;
    QString via;  // "text", "voice" or "photo"
    State state = Sending{};
    int seenBefore = 0;  // matching user messages the history held when the send began
    std::optional<QUuid> outboxID;
    bool queuedBehindTurn = false;
    bool steered = false;

    bool operator==(const PendingMessage&) const = default;
};

// A text dictated into an open thread, under review before it is sent.
struct VoiceDraft {
    std::optional<QString> text;
    bool risky = false;
    bool tripwireRisky = false;
    bool uncertain = false;
    std::optional<QString> verification;
    std::optional<QDateTime> ends;  // when the automatic-send countdown ends; none without one
    double cooldownTotal = 0;
    bool countdownPaused = false;

    bool operator==(const VoiceDraft&) const = default;
};
