/*
 * Turns hub data about delegated tasks into the words, counts and symbol names a summary shows.
 * The functions are pure: they take values, keep no state between calls and can be called in any
 * order. Status text passes through one classifier, which both the counter and the status label
 * use, so the two cannot disagree on what counts as active, done or failed. Received text is
 * cleaned before it is returned, while fixed wording comes from the string table.
 */
#include "threaddetail/DelegatedSummaryRules.h"

#include "hub/AgentDisplayName.h"
#include "hub/DisplayText.h"
#include "platform/StringTable.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString Separator = u" \u00B7 "_s;

bool isPresent(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

}  // namespace

// The match is exact apart from letter case: "In_Progress" becomes "in_progress" and is active,
// while " running" with a leading space falls to other. A missing status becomes the empty string,
// which is in none of the lists.
DelegateBucket delegateBucket(const std::optional<QString>& status)
{
    static const QStringList active{u"running"_s, u"working"_s, u"in_progress"_s, u"active"_s};
    static const QStringList done{u"finished"_s, u"completed"_s, u"done"_s, u"succeeded"_s};
    static const QStringList failed{u"failed"_s, u"error"_s, u"cancelled"_s, u"canceled"_s};
    const QString lowered = status.value_or(QString()).toLower();
    if (active.contains(lowered))
        return DelegateBucket::active;
    if (done.contains(lowered))
        return DelegateBucket::done;
    if (failed.contains(lowered))
        return DelegateBucket::failed;
    return DelegateBucket::other;
}

DelegateStatusCounts delegateStatusCounts(const QList<ThreadDelegate>& delegates)
{
    // Delegates in the other bucket are not counted, so the three numbers can add up to less than
    // the list's size: running, Done and queued give active 1, done 1, failed 0.
    DelegateStatusCounts counts;
    for (const ThreadDelegate& delegate : delegates) {
        switch (delegateBucket(delegate.status)) {
        case DelegateBucket::active:
            ++counts.active;
            break;
        case DelegateBucket::done:
            ++counts.done;
            break;
        case DelegateBucket::failed:
            ++counts.failed;
            break;
        case DelegateBucket::other:
            break;
        }
    }
    return counts;
}

QString delegateSummaryText(qsizetype delegates, int turns)
{
    // Singular and plural are separate table entries, and the number replaces the placeholder only
    // in the plural one. Zero delegates take the plural, "0 subagents".
    QString line = delegates == 1 ? localized("1 subagent")
                                  : localized("%lld subagents").replace(u"%lld"_s, QString::number(delegates));
    // With 0 turns the line ends after the subagents, without a separator.
    if (turns >= 1)
        line += Separator
            + (turns == 1 ? localized("1 turn") : localized("%lld turns").replace(u"%lld"_s, QString::number(turns)));
    return line;
}

QString delegateStatusLabel(const std::optional<QString>& status)
{
    switch (delegateBucket(status)) {
    case DelegateBucket::active:
        return localized("Active");
    case DelegateBucket::done:
        return localized("Done");
    case DelegateBucket::failed:
        return localized("Failed");
    case DelegateBucket::other:
        break;
    }
    // An unrecognised status such as "queued" is shown in the hub's own words; a missing one gives
    // an empty label.
    return sanitizedTerminalText(status.value_or(QString()));
}

QString delegateDetailLine(const ThreadDelegate& delegate)
{
    QStringList parts;
    if (isPresent(delegate.role) && delegate.role->compare(delegate.title, Qt::CaseInsensitive) != 0)
        parts << *delegate.role;
    // A provider without a known display name is shown under its raw name.
    if (isPresent(delegate.provider))
        parts << agentDisplayName(delegate.provider).value_or(*delegate.provider);
    // The remote child's label takes the place of the origin, so the line never carries both.
    if (delegate.remoteChild && isPresent(delegate.remoteChild->label))
        parts << *delegate.remoteChild->label;
    else if (isPresent(delegate.origin) && *delegate.origin != u"app_owned"_s && *delegate.origin != u"provider_native"_s)
        parts << *delegate.origin;
    for (QString& part : parts)
        part = sanitizedTerminalText(part);
    return parts.join(Separator);
}

QString activitySymbolName(const std::optional<QString>& type)
{
    // A missing type is treated as an empty one and ends at the general symbol.
    const QString lowered = type.value_or(QString()).toLower();
    if (lowered == u"command_execution"_s)
        return u"terminal"_s;
    if (lowered == u"file_change"_s)
        return u"doc.text"_s;
    if (lowered == u"subagent"_s)
        return u"square.stack.3d.up"_s;
    return u"bolt"_s;
}

QString activityMainText(const Z5Detail::Event& event)
{
    const std::optional<QString> main = event.text ? event.text : event.title ? event.title : event.type;
    return sanitizedTerminalText(main.value_or(QString()));
}

QString activityMetaLine(const Z5Detail::Event& event)
{
    QStringList parts;
    if (event.status)
        parts << sanitizedTerminalText(*event.status);
    if (event.at)
        parts << sanitizedTerminalText(event.at->label);
    // This runs after the cleaning, so a text that cleaning leaves empty adds no stray separator.
    parts.removeAll(QString());
    return parts.join(Separator);
}

QList<Z5Detail::Event> shownActivity(const QList<Z5Detail::Event>& activity)
{
    // With 30 events the list starts at index 18 and holds 18 to 29; with 5 the difference is
    // negative, the start is held at 0 and the whole list is returned.
    return activity.mid(std::max<qsizetype>(0, activity.size() - ActivityRowLimit));
}
