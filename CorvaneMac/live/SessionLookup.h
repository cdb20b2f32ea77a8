#pragma once

#include "hub/HubState.h"
#include "hub/SessionCard.h"

#include <QList>
#include <QString>

#include <optional>

// Finding the session card of a thread among the hub's cards and those a view knows besides.
// All comparisons are exact text equality. Pure.
struct SessionLookup {
    // `sessions` followed by `extra`, keeping the first card of each origin and thread.
    static QList<SessionCard> merged(const QList<SessionCard>& sessions, const QList<SessionCard>& extra);
    // With an origin, the first card of exactly that origin and thread. Without one, the only card
    // of the thread, else the first of them on `you` (the hub's name for this computer).
    static std::optional<SessionCard> card(const std::optional<QString>& origin, const std::optional<QString>& thread,
                                           const QList<SessionCard>& cards, const std::optional<QString>& you);
};

// The session of the newest line (lines newest first) that names exactly one usable card: one
// with a route, not offline, whose origin and thread are non-empty and need no cleaning.
std::optional<SessionCard> sessionForRecentLine(const QList<Line>& lines, const QList<SessionCard>& cards);
