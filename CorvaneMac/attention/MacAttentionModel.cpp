#include "attention/MacAttentionModel.h"

#include "platform/SystemClock.h"

#include <memory>

using namespace Qt::StringLiterals;

MacAttentionModel::MacAttentionModel(MacHubModel& hub, QObject* parent) : QObject(parent), m_hub(hub)
{
    const auto clock = std::make_shared<SystemClock>();
    wallNow = [clock] { return clock->wallSeconds(); };
}

QList<MacApprovalRequest> MacAttentionModel::pendingApprovals() const
{
    const double now = wallNow();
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
