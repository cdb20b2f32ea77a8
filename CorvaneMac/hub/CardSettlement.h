#pragma once

#include "hub/HeldCardAnswer.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// A question card's state as the hub reports it, read to learn what became of an answer.
struct CardSettlement {
    QString id;
    QString state;
    std::optional<qint64> index;
    std::optional<QString> origin;
    std::optional<QString> thread;

    static CardSettlement decode(const QJsonValue& json);
    bool operator==(const CardSettlement&) const = default;

    // The card is the answer's question (its origin and thread, where named, agree).
    bool isCardOf(const HeldCardAnswer& answer) const;
    // The card shows exactly this answer: the answer's question, state "answered" and its option.
    bool matches(const HeldCardAnswer& answer) const;
};
