/*
 * Filters approvals down to those waiting on one thread, and joins two delegate lists by comparing
 * string keys; it keeps no state between calls.
 */
#include "threads/ThreadSideData.h"

#include <QSet>

using namespace Qt::StringLiterals;

bool isEncodedThread(const SessionCard& card)
{
    return card.thread.contains(u'%');
}

bool isZ5Thread(const SessionCard& card)
{
    // An encoded id is ruled out first, so "z5%3A1" fails even with route "z5".
    return !isEncodedThread(card) && (card.thread.startsWith(u"z5:"_s) || card.route == u"z5"_s);
}

QList<MacApprovalRequest> approvalsOfThread(const MacApprovalList& list, const SessionCard& card, double now)
{
    QList<MacApprovalRequest> kept;
    if (!list.enabled)
        return kept;
    for (const MacApprovalRequest& request : list.requests) {
        const QString& thread = request.thread.isEmpty() ? request.session : request.thread;
        if (request.state == u"pending"_s && double(request.expiresAt) > now && request.origin == card.origin
            && thread == card.thread)
            kept.append(request);
    }
    return kept;
}

// The prefixes keep the kinds apart: activity "7" gives "aid:7", thread "7" gives "tid:7"; an
// empty id counts as absent.
QString delegateKey(const ThreadDelegate& delegate)
{
    if (delegate.activityID && !delegate.activityID->isEmpty())
        return u"aid:"_s + *delegate.activityID;
    if (delegate.thread && !delegate.thread->isEmpty())
        return u"tid:"_s + *delegate.thread;
    return u"title:"_s + delegate.title + u'|' + delegate.role.value_or(QString());
}

QList<ThreadDelegate> mergedDelegates(const QList<ThreadDelegate>& replied, const std::optional<Z5Detail>& detail)
{
    QList<ThreadDelegate> merged = replied;
    // Keys filter only the sub-agents, so duplicates within the reply stay.
    QSet<QString> keys;
    for (const ThreadDelegate& delegate : replied)
        keys.insert(delegateKey(delegate));
    if (!detail || !detail->subagentDelegates)
        return merged;
    for (const ThreadDelegate& delegate : *detail->subagentDelegates) {
        QString key = delegateKey(delegate);
        if (!keys.contains(key)) {
            // Recording the key also drops a later sub-agent with the same one.
            keys.insert(std::move(key));
            merged.append(delegate);
        }
    }
    return merged;
}
