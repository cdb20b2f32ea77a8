#include "threads/MacAttentionAsk.h"

#include "hub/DisplayText.h"
#include "hub/JsonReader.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MinOptions = 2;
constexpr qsizetype MaxOptions = 8;

bool allDistinct(const QStringList& texts)
{
    return QSet<QString>(texts.cbegin(), texts.cend()).size() == texts.size();
}

}  // namespace

CardAskBlock CardAskBlock::read(const JsonReader& in)
{
    return {in.required<QString>("type"), in.optional<QString>("state"), in.optional<QString>("question"),
            in.optional<QStringList>("options"), in.optional<HubDeadline>("expiresAt")};
}

CardAskBlock CardAskBlock::decode(const QJsonValue& json)
{
    return read(JsonReader(json, "CardAskBlock"));
}

std::optional<MacAttentionAsk> CardAskBlock::openAsk(const QString& cardID, const QDateTime& now) const
{
    if (type != u"ask"_s || state != u"pending"_s || !question || !options || !expiresAt)
        return std::nullopt;
    const QString cleanedQuestion = sanitizedDisplayText(*question);
    if (cleanedQuestion.isEmpty())
        return std::nullopt;
    QStringList cleanedOptions;
    for (const QString& option : *options)
        cleanedOptions.append(sanitizedDisplayText(option));
    if (cleanedOptions.size() < MinOptions || cleanedOptions.size() > MaxOptions || !allDistinct(cleanedOptions))
        return std::nullopt;
    if (!(expiresAt->date > now))
        return std::nullopt;
    return MacAttentionAsk{cardID, cleanedQuestion, cleanedOptions, expiresAt->date};
}
