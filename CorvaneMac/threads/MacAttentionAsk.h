#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// An open question of an agent, asked on one card of its thread; texts are cleaned for display.
struct MacAttentionAsk {
    QString id;  // the card that holds the question
    QString question;
    QStringList options;
    QDateTime expiresAt;

    bool operator==(const MacAttentionAsk&) const = default;
};
