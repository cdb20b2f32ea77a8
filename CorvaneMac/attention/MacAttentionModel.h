#pragma once

#include "hub/InboxThread.h"
#include "threads/MacApprovalRequest.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class Clock;
class MacHubModel;

// What needs the user: the hub inbox's threads waiting on them and the tool approvals agents wait
// for. Main thread only. Every published field announces each change through its own signal.
class MacAttentionModel final : public QObject {
    Q_OBJECT

public:
    // The hub model and the clock must outlive the attention model.
    MacAttentionModel(MacHubModel& hub, const Clock& clock, QObject* parent = nullptr);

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
    const Clock& m_clock;
    QList<InboxThread> m_needs;
    QList<MacApprovalRequest> m_approvals;
};
