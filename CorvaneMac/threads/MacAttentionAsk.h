#pragma once

#include "hub/CardAskBlock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// An open question of an agent, asked on one card of its thread; texts are cleaned for display.
struct MacAttentionAsk {
    QString id;  // the card that holds the question
    QString question;
    QStringList options;
    QDateTime expiresAt;

    bool operator==(const MacAttentionAsk&) const = default;
};

// The question of card `cardID` when the block is an "ask" still open after `now`: pending, with a
// question left once cleaned, 2 to 8 options all different once cleaned (an option cleaned to
// nothing still counts) and a deadline strictly later than `now`.
std::optional<MacAttentionAsk> openAsk(const CardAskBlock& block, const QString& cardID, const QDateTime& now);
