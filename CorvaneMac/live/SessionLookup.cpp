#include "live/SessionLookup.h"

#include "hub/DisplayText.h"

#include <QSet>

namespace {

bool isCleanIdentifier(const QString& text)
{
    return !text.isEmpty() && sanitizedDisplayText(text) == text;
}

bool isUsable(const SessionCard& card)
{
    return card.route && card.online != false && isCleanIdentifier(card.origin) && isCleanIdentifier(card.thread);
}

}  // namespace

QList<SessionCard> SessionLookup::merged(const QList<SessionCard>& sessions, const QList<SessionCard>& extra)
{
    if (extra.isEmpty())
        return sessions;
    QList<SessionCard> cards;
    QSet<QString> seen;
    for (const QList<SessionCard>* list : {&sessions, &extra}) {
        for (const SessionCard& card : *list) {
            const QString id = card.id();
            if (seen.contains(id))
                continue;
            seen.insert(id);
            cards.append(card);
        }
    }
    return cards;
}

std::optional<SessionCard> SessionLookup::card(const std::optional<QString>& origin,
                                               const std::optional<QString>& thread,
                                               const QList<SessionCard>& cards, const std::optional<QString>& you)
{
    if (!thread || thread->isEmpty())
        return std::nullopt;
    if (origin && !origin->isEmpty()) {
        for (const SessionCard& card : cards) {
            if (card.origin == *origin && card.thread == *thread)
                return card;
        }
        return std::nullopt;
    }
    QList<SessionCard> ofThread;
    for (const SessionCard& card : cards) {
        if (card.thread == *thread)
            ofThread.append(card);
    }
    if (ofThread.size() == 1)
        return ofThread.first();
    if (you) {
        for (const SessionCard& card : ofThread) {
            if (card.origin == *you)
                return card;
        }
    }
    return std::nullopt;
}

std::optional<SessionCard> sessionForRecentLine(const QList<Line>& lines, const QList<SessionCard>& cards)
{
    for (const Line& line : lines) {
        if (line.text.trimmed().isEmpty() || !line.origin || !line.threadID)
            continue;
        std::optional<SessionCard> found;
        int matches = 0;
        for (const SessionCard& card : cards) {
            if (isUsable(card) && card.origin == *line.origin && card.thread == *line.threadID) {
                found = card;
                ++matches;
            }
        }
        if (matches == 1)
            return found;
    }
    return std::nullopt;
}
