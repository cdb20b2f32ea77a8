/*
 * Decides whether a card's ask block is a question the user can still answer, and builds it with
 * cleaned texts. The checks run from presence to texts to deadline, and the first that fails gives
 * no question.
 */
#include "threads/MacAttentionAsk.h"

#include "hub/DisplayText.h"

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

std::optional<MacAttentionAsk> openAsk(const CardAskBlock& block, const QString& cardID, const QDateTime& now)
{
    // This comes first because the lines below dereference the question, options and deadline.
    if (block.type != u"ask"_s || block.state != u"pending"_s || !block.question || !block.options || !block.expiresAt)
        return std::nullopt;
    const QString question = sanitizedDisplayText(*block.question);
    if (question.isEmpty())
        return std::nullopt;
    QStringList options;
    for (const QString& option : *block.options)
        options.append(sanitizedDisplayText(option));
    // Counted and compared after cleaning, since two options that differ as sent can become the
    // same text on screen.
    if (options.size() < MinOptions || options.size() > MaxOptions || !allDistinct(options))
        return std::nullopt;
    if (!(block.expiresAt->date > now))
        return std::nullopt;
    return MacAttentionAsk{cardID, question, options, block.expiresAt->date};
}
