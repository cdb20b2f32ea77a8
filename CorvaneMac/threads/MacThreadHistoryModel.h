#pragma once

#include "hub/MachineInfo.h"
#include "hub/SessionCard.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

class MacHubModel;

// The application-wide thread history: the machines and the pages of threads fetched from each.
// Owned by the threads model. Main thread only.
class MacThreadHistoryModel final : public QObject {
    Q_OBJECT

public:
    explicit MacThreadHistoryModel(MacHubModel* hub, QObject* parent = nullptr);

    // Published.
    const QList<MachineInfo>& machines() const { return m_machines; }
    const QList<SessionCard>& rows() const { return m_rows; }

    // The fetched rows merged with the hub's live sessions, each thread once, live cards first.
    QList<SessionCard> displayRows(const QList<SessionCard>& live) const;

    // Reloads the machines and the first page; never throws.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void machinesChanged();
    void rowsChanged();

private:
    QPointer<MacHubModel> m_hub;
    QList<MachineInfo> m_machines;
    QList<SessionCard> m_rows;
};
