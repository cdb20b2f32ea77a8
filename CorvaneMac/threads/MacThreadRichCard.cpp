/*
 * Decodes a hub card listing into display cards and picks the thread's one open question. The wire
 * structs read the raw shape, then a single pass over the joined lists drops repeated ids, sorts
 * blocks into images and questions, and discards cards left with neither.
 */
#include "threads/MacThreadRichCard.h"

#include "hub/DisplayText.h"
#include "hub/JsonReader.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// A block of this listing: the question keys every card reader takes, and an image's asset.
struct WireBlock {
    CardAskBlock base;
    std::optional<QString> asset;
    std::optional<QString> alt;

    static WireBlock decode(const QJsonValue& json)
    {
        const JsonReader in(json, "WireBlock");
        return {CardAskBlock::read(in), in.optional<QString>("asset"), in.optional<QString>("alt")};
    }
};

// A card of this listing; its text may be absent.
struct WireMessage {
    QString id;
    std::optional<QString> text;
    QList<WireBlock> content;

    static WireMessage decode(const QJsonValue& json)
    {
        const JsonReader in(json, "WireMessage");
        return {in.required<QString>("id"), in.optional<QString>("text"), in.required<QList<WireBlock>>("content")};
    }
};

}  // namespace

MacThreadRichCards MacThreadRichCards::fromListing(const QJsonValue& json, const QDateTime& now)
{
    const JsonReader in(json, "WireListing");
    // The pending list has to come first: the order decides both which copy of a repeated id
    // survives and whose question becomes the thread's.
    QList<WireMessage> listed = in.required<QList<WireMessage>>("pending");
    listed.append(in.required<QList<WireMessage>>("cards"));

    MacThreadRichCards result;
    QSet<QString> seen;
    for (const WireMessage& message : std::as_const(listed)) {
        if (seen.contains(message.id))
            continue;  // a card listed as pending and again among all cards: the pending one counts
        // The id counts as seen even if the card is dropped below, so a pending copy without
        // usable blocks also hides its twin in the full list.
        seen.insert(message.id);
        MacThreadRichCard card{message.id, sanitizedDisplayText(message.text.value_or(QString())), {}, std::nullopt};
        for (const WireBlock& block : message.content) {
            if (block.base.type == u"image"_s && block.asset && !block.asset->isEmpty()) {
                ThreadContentBlock image;
                image.type = u"image"_s;
                image.asset = block.asset;
                image.alt = block.alt;
                card.imageBlocks.append(std::move(image));
            } else if (std::optional<MacAttentionAsk> ask = openAsk(block.base, message.id, now)) {
                // Copied before the move below empties the local value. Later questions, in this
                // card or the next ones, do not replace the thread's.
                if (!result.ask)
                    result.ask = ask;
                card.ask = std::move(ask);
            }
        }
        // Text alone does not keep a card.
        if (!card.imageBlocks.isEmpty() || card.ask)
            result.cards.append(std::move(card));
    }
    return result;
}
