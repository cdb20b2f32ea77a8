#include "threads/MacThreadRichCard.h"

#include "hub/DisplayText.h"
#include "hub/HubDeadline.h"
#include "hub/JsonReader.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

struct WireBlock {
    QString type;
    std::optional<QString> state;
    std::optional<QString> question;
    std::optional<QList<QString>> options;
    std::optional<HubDeadline> expiresAt;
    std::optional<QString> asset;
    std::optional<QString> alt;

    static WireBlock decode(const QJsonValue& json)
    {
        const JsonReader in(json, "WireBlock");
        return {in.required<QString>("type"),           in.optional<QString>("state"),
                in.optional<QString>("question"),       in.optional<QList<QString>>("options"),
                in.optional<HubDeadline>("expiresAt"),  in.optional<QString>("asset"),
                in.optional<QString>("alt")};
    }
};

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

constexpr qsizetype MinOptions = 2;
constexpr qsizetype MaxOptions = 8;

// The block's question when it is open and answerable before its deadline.
std::optional<MacAttentionAsk> openQuestion(const WireBlock& block, const QString& cardID, const QDateTime& now)
{
    if (block.state != u"pending"_s || !block.question || !block.options || !block.expiresAt)
        return std::nullopt;
    const QString question = sanitizedDisplayText(*block.question);
    if (question.isEmpty())
        return std::nullopt;
    QStringList options;
    for (const QString& option : *block.options)
        options.append(sanitizedDisplayText(option));
    if (options.size() < MinOptions || options.size() > MaxOptions || QSet<QString>(options.cbegin(), options.cend()).size() != options.size())
        return std::nullopt;
    if (!(block.expiresAt->date > now))
        return std::nullopt;
    return MacAttentionAsk{cardID, question, options, block.expiresAt->date};
}

}  // namespace

MacThreadRichCards MacThreadRichCards::fromListing(const QJsonValue& json, const QDateTime& now)
{
    const JsonReader in(json, "WireListing");
    QList<WireMessage> listed = in.required<QList<WireMessage>>("pending");
    listed.append(in.required<QList<WireMessage>>("cards"));

    MacThreadRichCards result;
    QSet<QString> seen;
    for (const WireMessage& message : std::as_const(listed)) {
        if (seen.contains(message.id))
            continue;  // a card listed as pending and again among all cards: the pending one counts
        seen.insert(message.id);
        MacThreadRichCard card{message.id, sanitizedDisplayText(message.text.value_or(QString())), {}, std::nullopt};
        for (const WireBlock& block : message.content) {
            if (block.type == u"image"_s && block.asset && !block.asset->isEmpty()) {
                ThreadContentBlock image;
                image.type = u"image"_s;
                image.asset = block.asset;
                image.alt = block.alt;
                card.imageBlocks.append(std::move(image));
            } else if (block.type == u"ask"_s) {
                if (std::optional<MacAttentionAsk> ask = openQuestion(block, message.id, now)) {
                    if (!result.ask)
                        result.ask = ask;
                    card.ask = std::move(ask);
                }
            }
        }
        if (!card.imageBlocks.isEmpty() || card.ask)
            result.cards.append(std::move(card));
    }
    return result;
}
