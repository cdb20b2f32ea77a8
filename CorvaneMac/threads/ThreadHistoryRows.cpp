/*
 * Turns history rows into cards and joins them with the live cards into one list that shows each
 * thread once. A thread is known by its card's id() throughout: mergedDisplayRows indexes the
 * fetched rows by it, lets a live card stand in for its row, and then adds the rows no live card
 * covered. Only the list across all machines is sorted, through keys made before any card moves.
 * Within one machine the order of the two input lists is kept, live cards first.
 */
#include "threads/ThreadHistoryRows.h"

#include "hub/CleanedText.h"

#include <QHash>
#include <QSet>

#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString statusOf(ThreadsPage::Row::Phase phase)
{
    switch (phase) {
    case ThreadsPage::Row::Phase::working:
        return u"running"_s;
    case ThreadsPage::Row::Phase::needs:
        return u"needs"_s;
    case ThreadsPage::Row::Phase::finished:
        return u"completed"_s;
    // Idle shares the final return, so a phase value outside the enum also reads as idle.
    case ThreadsPage::Row::Phase::idle:
        break;
    }
    return u"idle"_s;
}

// The fetched row's card fills in what the live card lacks.
SessionCard mergedLiveCard(SessionCard live, const SessionCard& fetched)
{
    if (!live.updatedAt)
        live.updatedAt = fetched.updatedAt;
    // A pin on either side wins, so an unpinned live card does not clear the pin of its fetched
    // row.
    live.pinned = live.pinned || fetched.pinned;
    if (!live.parent)
        live.parent = fetched.parent;
    return live;
}

}  // namespace

SessionCard historyCard(const ThreadsPage::Row& row, const QString& origin, const std::optional<MachineInfo>& machine,
                        double now)
{
    SessionCard card;
    card.origin = origin;
    card.thread = row.thread;
    const QString title = cleanedAndCut(row.title);
    card.label = row.title.isEmpty() ? cleanedAndCut(row.thread) : title;
    card.name = title;
    card.agent = cleanedAndCut(row.agent);
    const QString model = cleanedAndCut(row.model);
    if (!model.isEmpty())
        card.model = model;
    if (machine) {
        card.machine = machine->name;
        card.online = machine->online;
    }
    // A row stamped ahead of this clock must not get a negative age: at 1005 with now 1000 gives
    // 0, not -5.
    card.ago = std::max(0.0, now - row.at);
    card.updatedAt = row.at;
    card.readable = true;
    card.status = statusOf(row.phase);
    card.archived = row.archived;
    card.pinned = row.pinned;
    // An empty parent counts as none, so the field is left alone.
    if (row.parent && !row.parent->isEmpty())
        card.parent = row.parent;
    return card;
}

HistorySortKey historySortKey(const SessionCard& card, double now)
{
    // Non-finite times are passed over because a NaN would break the strict ordering the sort
    // relies on. With now 1000, a card that only has an ago of 40 gets time 960; a card with
    // neither keeps 0 and lands behind those with a positive time.
    double time = 0;
    if (card.updatedAt && std::isfinite(*card.updatedAt))
        time = *card.updatedAt;
    else if (card.ago && std::isfinite(*card.ago))
        time = now - *card.ago;
    // Normalised so that composed and decomposed spellings of one key compare as equal.
    return {time, card.id().normalized(QString::NormalizationForm_C)};
}

bool historyOrder(const HistorySortKey& a, const HistorySortKey& b)
{
    if (a.time != b.time)
        return a.time > b.time;
    // UTF-16 unit order misplaces scalars beyond the Basic Multilingual Plane; ICU compares by
    // code point.
    return u_strCompare(reinterpret_cast<const UChar*>(a.key.utf16()), int32_t(a.key.size()),
                        reinterpret_cast<const UChar*>(b.key.utf16()), int32_t(b.key.size()), true)
        < 0;
}

void sortByHistoryOrder(QList<SessionCard>& cards, double now)
{
    std::vector<HistorySortKey> keys;
    keys.reserve(cards.size());
    for (const SessionCard& card : std::as_const(cards))
        keys.push_back(historySortKey(card, now));
    // Positions are sorted instead of cards, so keys[i] keeps belonging to cards[i] while the
    // comparison runs. Each position occurs once, so every card is moved out exactly once
    // afterwards.
    std::vector<qsizetype> order(cards.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](qsizetype a, qsizetype b) { return historyOrder(keys[a], keys[b]); });
    QList<SessionCard> sorted;
    sorted.reserve(cards.size());
    for (const qsizetype index : order)
        sorted.append(std::move(cards[index]));
    cards = std::move(sorted);
}

QList<SessionCard> withoutRepeatedThreads(const QList<SessionCard>& cards)
{
    QList<SessionCard> kept;
    kept.reserve(cards.size());
    QSet<QString> seen;
    seen.reserve(cards.size());
    for (const SessionCard& card : cards) {
        const QString key = card.id();
        if (!seen.contains(key)) {
            seen.insert(key);
            kept.append(card);
        }
    }
    return kept;
}

QList<SessionCard> mergedDisplayRows(const QList<SessionCard>& rows, const QList<SessionCard>& recents,
                                     const std::optional<QString>& origin, bool archivedOnly, double now)
{
    // Each thread key is made once; the first fetched row of a thread is the one kept.
    QList<QString> rowKeys;
    rowKeys.reserve(rows.size());
    QHash<QString, qsizetype> firstRow;
    firstRow.reserve(rows.size());
    for (qsizetype index = 0; index < rows.size(); ++index) {
        rowKeys.append(rows[index].id());
        if (!firstRow.contains(rowKeys.last()))
            firstRow.insert(rowKeys.last(), index);
    }
    QList<SessionCard> list;
    list.reserve(recents.size() + rows.size());
    QSet<QString> liveKeys;
    if (!archivedOnly) {
        for (const SessionCard& live : recents) {
            // In a machine scope, live cards of other origins are left out before their key is
            // noted.
            if (origin && live.origin != *origin)
                continue;
            QString key = live.id();
            if (liveKeys.contains(key))
                continue;
            const auto fetched = firstRow.constFind(key);
            list.append(fetched == firstRow.cend() ? live : mergedLiveCard(live, rows[*fetched]));
            liveKeys.insert(std::move(key));
        }
    }
    for (qsizetype index = 0; index < rows.size(); ++index) {
        // The first test drops later rows of a thread, the second drops rows a live card already
        // stands for. Rows A, B, A with live B give B, A.
        if (firstRow.value(rowKeys[index]) == index && !liveKeys.contains(rowKeys[index]))
            list.append(rows[index]);
    }
    // Rows of several machines arrive without a common order, so only this case needs sorting.
    if (!origin)
        sortByHistoryOrder(list, now);
    return list;
}
