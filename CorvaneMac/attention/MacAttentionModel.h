#pragma once

#include "hub/InboxThread.h"
#include "threads/MacApprovalRequest.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class MacHubModel;

// What needs the user: the hub inbox's threads waiting on them and the tool approvals agents wait
// for. Main thread only. Every published field announces each change through its own signal.
class MacAttentionModel final : public QObject {
    Q_OBJECT

public:
    // The hub model must outlive the attention model.
    explicit MacAttentionModel(MacHubModel& hub, QObject* parent = nullptr);

    // Wall clock, seconds since 1970.
    std::function<double()> wallNow;

    // Published fields.
    const QList<InboxThread>& needs() const { return m_needs; }
    const QList<MacApprovalRequest>& approvals() const { return m_approvals; }

    // The approvals still open: pending and not yet expired.
    QList<MacApprovalRequest> pendingApprovals() const;
    // The thread waits on the user: it is in needs, or an open approval names it (by thread or
    // session) on that origin.
    bool needsAttention(const QString& origin, const QString& thread) const;

    // Reads the hub inbox again; never throws.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void needsChanged();
    void approvalsChanged();

private:
    MacHubModel& m_hub;
    QList<InboxThread> m_needs;
    QList<MacApprovalRequest> m_approvals;
};
