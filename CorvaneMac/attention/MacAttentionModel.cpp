#include "attention/MacAttentionModel.h"

#include "platform/Clock.h"

using namespace Qt::StringLiterals;

MacAttentionModel::MacAttentionModel(MacHubModel& hub, const Clock& clock, QObject* parent)
    : QObject(parent), m_hub(hub), m_clock(clock)
{
}

QList<MacApprovalRequest> MacAttentionModel::pendingApprovals() const
{
    const double now = m_clock.wallSeconds();
    QList<MacApprovalRequest> pending;
    for (const MacApprovalRequest& request : m_approvals) {
        if (request.state == u"pending"_s && double(request.expiresAt) > now)
            pending.append(request);
    }
    return pending;
}

bool MacAttentionModel::needsAttention(const QString& origin, const QString& thread) const
{
    for (const InboxThread& need : m_needs) {
        if (need.origin == origin && need.thread == thread)
            return true;
    }
    for (const MacApprovalRequest& request : pendingApprovals()) {
        if (request.origin == origin && (request.thread == thread || request.session == thread))
            return true;
    }
    return false;
}

// The inbox read comes with the attention pipeline; until then nothing is fetched.
QCoro::Task<> MacAttentionModel::refresh()
{
    co_return;
}
