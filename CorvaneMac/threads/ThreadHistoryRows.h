#pragma once

#include "hub/MachineInfo.h"
#include "hub/SessionCard.h"
#include "hub/ThreadsPage.h"

#include <QList>
#include <QString>

#include <optional>

// How the thread history turns the hub's pages into cards, orders them across machines and merges
// them with the live session cards. Pure functions; `now` is wall time in seconds since 1970.

// The card of one history row of `origin`'s page, with the machine's name and reachability when
// the machine is known. Texts are cleaned and cut; an empty title shows the thread id.
SessionCard historyCard(const ThreadsPage::Row& row, const QString& origin, const std::optional<MachineInfo>& machine,
                        double now);

// What a card is ordered by: its time (updatedAt, else now minus ago, else 0) and its thread key
// in canonical form (NFC).
struct HistorySortKey {
    double time = 0;
    QString key;
};
HistorySortKey historySortKey(const SessionCard& card, double now);
// True when a comes first: the later time, then the smaller key in code point order.
bool historyOrder(const HistorySortKey& a, const HistorySortKey& b);
// Sorts stably by historyOrder, each key made once.
void sortByHistoryOrder(QList<SessionCard>& cards, double now);

// `cards` without every card whose thread key occurred earlier in the list.
QList<SessionCard> withoutRepeatedThreads(const QList<SessionCard>& cards);

// What the lists show: the live cards (`recents`, none for archived threads, only `origin`'s in
// a machine scope), each merged with its fetched row, then the fetched rows; each thread once, the
// live card in front. Across all machines (no origin) sorted by history order.
QList<SessionCard> mergedDisplayRows(const QList<SessionCard>& rows, const QList<SessionCard>& recents,
                                     const std::optional<QString>& origin, bool archivedOnly, double now);
