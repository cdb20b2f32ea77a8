#pragma once

#include "threads/MacAttentionAsk.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// A thread's card listing as the question lookup reads it: the cards, and those that wait for an
// answer. Every card must carry its text; the rich cards of an open thread read the same reply
// with cards that may have none (MacThreadRichCards).
struct CardListing {
    struct Message {
        QString id;
        QString text;  // not used here, but a card without it fails the listing
        QList<CardAskBlock> content;

        static Message decode(const QJsonValue& json);
    };

    QList<Message> cards;
    QList<Message> pending;

    // Strict: a missing key or a value of another type anywhere fails the whole listing.
    static CardListing decode(const QJsonValue& json);
};

// The first open question of the messages, each message's blocks in order (openAsk).
std::optional<MacAttentionAsk> firstOpenAsk(const QList<CardListing::Message>& messages, const QDateTime& now);

// What an inbox thread's cards ask of the user.
struct MacAttentionQuestion {
    enum class Kind {
        ask,          // an open question
        empty,        // no card holds a question
        unavailable,  // the cards could not be read
        closed,       // the cards hold questions, none of them open
    };

    Kind kind = Kind::unavailable;
    std::optional<MacAttentionAsk> ask;  // for `ask` only

    static MacAttentionQuestion asking(MacAttentionAsk ask) { return {Kind::ask, std::move(ask)}; }
    static MacAttentionQuestion of(Kind kind) { return {kind, std::nullopt}; }

    // The first open question of the pending cards, then of all cards; else closed when any block
    // is an "ask", else empty.
    static MacAttentionQuestion fromListing(const CardListing& listing, const QDateTime& now);

    bool operator==(const MacAttentionQuestion&) const = default;
};
