#pragma once

#include "hub/HubDeadline.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

class JsonReader;

// An open question of an agent, asked on one card of its thread; texts are cleaned for display.
struct MacAttentionAsk {
    QString id;  // the card that holds the question
    QString question;
    QStringList options;
    QDateTime expiresAt;

    bool operator==(const MacAttentionAsk&) const = default;
};

// The question keys of one block of a thread's card listing, as every reader of that listing takes
// them. A deadline that is neither a number nor a date text fails the block (and so the listing).
struct CardAskBlock {
    QString type;
    std::optional<QString> state;
    std::optional<QString> question;
    std::optional<QStringList> options;
    std::optional<HubDeadline> expiresAt;

    // The block's question keys, from a reader of a block object that may hold more.
    static CardAskBlock read(const JsonReader& in);
    static CardAskBlock decode(const QJsonValue& json);

    // The question of card `cardID` when this block is an "ask" still open after `now`: pending,
    // with a question left once cleaned, 2 to 8 options all different once cleaned (an option
    // cleaned to nothing still counts) and a deadline strictly later than `now`.
    std::optional<MacAttentionAsk> openAsk(const QString& cardID, const QDateTime& now) const;
};
