/*
 * Turns a thread's card listing from JSON into one result: the question to show, or the reason
 * there is none. fromListing hands the messages to firstOpenAsk and inspects block types only when
 * that finds nothing open. The caller's `now` is what openAsk judges every block against, so one
 * scan uses a single moment throughout.
 */
#include "attention/MacAttentionQuestion.h"

#include "hub/JsonReader.h"

#include <algorithm>

using namespace Qt::StringLiterals;

CardListing::Message CardListing::Message::decode(const QJsonValue& json)
{
    const JsonReader in(json, "CardListing.Message");
    return {in.required<QString>("id"), in.required<QString>("text"), in.required<QList<CardAskBlock>>("content")};
}

CardListing CardListing::decode(const QJsonValue& json)
{
    const JsonReader in(json, "CardListing");
    return {in.required<QList<Message>>("cards"), in.required<QList<Message>>("pending")};
}

std::optional<MacAttentionAsk> firstOpenAsk(const QList<CardListing::Message>& messages, const QDateTime& now)
{
    for (const CardListing::Message& message : messages) {
        for (const CardAskBlock& block : message.content) {
            if (std::optional<MacAttentionAsk> ask = openAsk(block, message.id, now))
                return ask;
        }
    }
    return std::nullopt;
}

MacAttentionQuestion MacAttentionQuestion::fromListing(const CardListing& listing, const QDateTime& now)
{
    // Pending cards come first so that an open question among them wins over one in the other
    // cards. A message present in both lists is merely scanned twice.
    const QList<CardListing::Message> messages = listing.pending + listing.cards;
    if (std::optional<MacAttentionAsk> ask = firstOpenAsk(messages, now))
        return asking(std::move(*ask));
    const bool asks = std::ranges::any_of(messages, [](const CardListing::Message& message) {
        return std::ranges::any_of(message.content, [](const CardAskBlock& block) { return block.type == u"ask"_s; });
    });
    return of(asks ? Kind::closed : Kind::empty);
}
