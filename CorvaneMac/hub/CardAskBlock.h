#pragma once

#include "hub/HubDeadline.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

class JsonReader;

// The question keys of one content block of a hub card, as every reader of cards takes them: its
// type ("ask" for a question), state ("pending" while open), question, options and deadline. A
// deadline that is neither a number nor a date text fails the block, and so the whole reply.
struct CardAskBlock {
    QString type;
    std::optional<QString> state;
    std::optional<QString> question;
    std::optional<QStringList> options;
    std::optional<HubDeadline> expiresAt;

    // The block's question keys, from a reader of a block object that may hold more.
    static CardAskBlock read(const JsonReader& in);
    static CardAskBlock decode(const QJsonValue& json);
};
