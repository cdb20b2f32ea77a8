#pragma once

#include "hub/Catalog.h"
#include "hub/MacStartedThread.h"
#include "hub/MachineInfo.h"
#include "hub/SessionCard.h"
#include "platform/CancelToken.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class MacHubModel;

// The new-thread form: the hub's machines, the chosen machine and its catalog, the project, agent
// and model chosen from that catalog, the first message, and the start of a thread with them.
// Main thread only. Every published field is set only when it changes, then announces itself
// and changed(); the derived values (selectedMachine, modelsForAgent, canStart) follow changed().
//
// The hub model is held weakly and reached only through its pairing-guarded call. Each result is
// applied only while the hub model's pairing generation is the one read before the call; a
// catalog only while its machine is still the chosen one. Nothing is cancelled by the model:
// a caller that cancels its token ends the operation quietly (busy and loading reset, no
// problem). A change of machine, project, agent, model or message withdraws a confirmation the
// hub asked for, since it applied to the form exactly as sent.
class MacNewThreadModel final : public QObject {
    Q_OBJECT

public:
    explicit MacNewThreadModel(MacHubModel* hub, QObject* parent = nullptr);
    ~MacNewThreadModel() override;

    // Published fields.
    // The hub's machines as last loaded.
    const QList<MachineInfo>& machines() const { return m_machines; }
    // A machine-list load runs.
    bool loading() const { return m_loading; }
    // The chosen machine's catalog.
    const std::optional<Catalog>& catalog() const { return m_catalog; }
    // The chosen machine's origin, project id, agent instance and model id.
    const std::optional<QString>& machine() const { return m_machine; }
    const std::optional<QString>& project() const { return m_project; }
    void setProject(std::optional<QString> project);
    const std::optional<QString>& agent() const { return m_agent; }
    void setAgent(std::optional<QString> agent);
    const std::optional<QString>& model() const { return m_model; }
    void setModel(std::optional<QString> model);
    // The first message, as typed.
    const QString& message() const { return m_message; }
    void setMessage(QString message);
    // A start runs.
    bool busy() const { return m_busy; }
    const std::optional<QString>& problem() const { return m_problem; }
    // The hub wants the user to confirm this exact form before it starts the thread.
    bool needsConfirmation() const { return m_needsConfirmation; }

    // Derived values.
    // The loaded machine whose origin is the chosen one.
    std::optional<MachineInfo> selectedMachine() const;
    // The chosen agent's models, recent ones first; empty without a catalog or a matching agent.
    QList<CatalogModel> modelsForAgent() const;
    // Not while a start runs, nor for a loaded machine that cannot start agents; otherwise every
    // choice is made and the message holds more than white space.
    bool canStart() const;

    // Each operation returns once what it started was applied or dropped, and never throws.
    // Loads the machine list, chooses the first machine that can start threads (else the first
    // one) and loads its catalog. One load at a time; a second call meanwhile does nothing.
    QCoro::Task<> loadMachines(CancelToken token = {});
    // Chooses another machine: drops the catalog and the choices made in it, then loads its own.
    QCoro::Task<> selectMachine(QString origin, CancelToken token = {});
    // Starts a thread with the form (confirmed: the user confirmed it after the hub asked). Gives
    // the started thread's card, or none when nothing was started or the outcome is shown as a
    // problem or a confirmation request. Does nothing unless canStart().
    QCoro::Task<std::optional<SessionCard>> start(bool confirmed, CancelToken token = {});

    // What the form tells the user about a failed load or start.
    QString problemText(std::exception_ptr error) const;

Q_SIGNALS:
    void machinesChanged();
    void loadingChanged();
    void catalogChanged();
    void machineChanged();
    void projectChanged();
    void agentChanged();
    void modelChanged();
    void messageChanged();
    void busyChanged();
    void problemChanged();
    void needsConfirmationChanged();
    // After any published field changed.
    void changed();

private:
    template<typename T>
    void setFormField(T& field, T value, void (MacNewThreadModel::*signal)());
    void setMachines(QList<MachineInfo> machines);
    void setLoading(bool loading);
    void setCatalog(std::optional<Catalog> catalog);
    void setMachine(std::optional<QString> machine);
    void setBusy(bool busy);
    void setProblem(std::optional<QString> problem);
    void setNeedsConfirmation(bool needsConfirmation);

    // The chosen agent in the catalog.
    const CatalogAgent* chosenAgent() const;
    // The result of a call that began under `generation` may be applied.
    bool isCurrent(qint64 generation) const;
    // Takes the catalog and keeps the choices it still offers, replacing the others by its first.
    void adoptCatalog(Catalog catalog);
    QCoro::Task<> loadCatalog(QString origin, CancelToken token);

    // The steps of start() once the request was sent.
    QCoro::Task<std::optional<SessionCard>> finishStart(MacStartedThread started, QString origin, qint64 generation,
                                                        CancelToken token);
    QCoro::Task<> failStart(std::exception_ptr failure, QString origin, qint64 generation, CancelToken token);
    // The started thread's card: from the hub's refreshed list, else from the reply.
    std::optional<SessionCard> startedCard(const MacStartedThread& started) const;

    QPointer<MacHubModel> m_hub;
    QList<MachineInfo> m_machines;
    bool m_loading = false;
    std::optional<Catalog> m_catalog;
    std::optional<QString> m_machine;
    std::optional<QString> m_project;
    std::optional<QString> m_agent;
    std::optional<QString> m_model;
    QString m_message;
    bool m_busy = false;
    std::optional<QString> m_problem;
    bool m_needsConfirmation = false;
};
