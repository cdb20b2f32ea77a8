#pragma once

#include "hub/ThreadDelegate.h"
#include "hub/Z5Detail.h"

#include <QList>
#include <QString>

#include <optional>

// The rules of the delegated-task summary: status buckets and their counts, the count line, a
// delegate's detail line, and what an activity row says. Hub texts come out cleaned.

// A delegate's status, lower-cased: running, working, in_progress, active; finished, completed,
// done, succeeded; failed, error, cancelled, canceled; anything else (none included).
enum class DelegateBucket { active, done, failed, other };
DelegateBucket delegateBucket(const std::optional<QString>& status);

struct DelegateStatusCounts {
    int active = 0;
    int done = 0;
    int failed = 0;

    bool operator==(const DelegateStatusCounts&) const = default;
};
DelegateStatusCounts delegateStatusCounts(const QList<ThreadDelegate>& delegates);

// "1 subagent", "3 subagents · 1 turn", "2 subagents · 7 turns".
QString delegateSummaryText(qsizetype delegates, int turns);
// "Active", "Done", "Failed", or the status as received (cleaned) in the other bucket.
QString delegateStatusLabel(const std::optional<QString>& status);
// The role (unless it repeats the title), the provider's name, and the remote child's label or a
// non-local origin, joined with " · "; empty when none applies.
QString delegateDetailLine(const ThreadDelegate& delegate);

// "terminal", "doc.text", "square.stack.3d.up" or "bolt" by the lower-cased event type.
QString activitySymbolName(const std::optional<QString>& type);
// The event's text, else its title, else its type (a present field wins even when empty), cleaned.
QString activityMainText(const Z5Detail::Event& event);
// The cleaned status and the time label, without empty ones, joined with " · ".
QString activityMetaLine(const Z5Detail::Event& event);
// The events an open activity list shows: the last `ActivityRowLimit`, in order.
inline constexpr qsizetype ActivityRowLimit = 12;
QList<Z5Detail::Event> shownActivity(const QList<Z5Detail::Event>& activity);
