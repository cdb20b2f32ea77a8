/*
 * Keeps the new-thread form consistent while machines and catalogs arrive asynchronously.
 * loadMachines() picks a machine and selectMachine() takes the user's; both end in loadCatalog(),
 * whose result adoptCatalog() fits to the current project, agent and model. Setters for the form's
 * own fields also withdraw a pending confirmation, while those for loaded data and status do not.
 * After each await the code first checks that the model still exists, then that the pairing is
 * unchanged and the token not cancelled, before it applies a result.
 */
#include "threads/MacNewThreadModel.h"

#include "hub/HubRecordReads.h"
#include "live/MacHubModel.h"
#include "platform/TextHelpers.h"
#include "threads/detail/MachineListRead.h"
#include "threads/detail/Publish.h"

#include <algorithm>
#include <utility>

namespace {

bool sameText(const std::optional<QString>& a, const QString& b)
{
    // An unset choice matches nothing, not even an empty text.
    return a && canonicallyEqual(*a, b);
}

// The first machine that is online, runs agents and takes new threads; else the first machine.
std::optional<QString> chosenMachine(const QList<MachineInfo>& machines)
{
    const auto startable = std::find_if(machines.cbegin(), machines.cend(),
                                        [](const MachineInfo& machine) { return !machine.unavailableReason(); });
    if (startable != machines.cend())
        return startable->origin;
    // With no machine that can start threads, the first is still chosen, so its catalog can be
    // shown; canStart() then refuses it.
    return machines.isEmpty() ? std::nullopt : std::optional(machines.first().origin);
}

std::optional<QString> firstModelOf(const CatalogAgent& agent)
{
    // The recent-first order makes the default the agent's most recent model, not the first one
    // the catalog lists.
    const QList<CatalogModel> models = agent.modelsRecentFirst();
    return models.isEmpty() ? std::nullopt : std::optional(models.first().id);
}

}  // namespace

MacNewThreadModel::MacNewThreadModel(MacHubModel* hub, QObject* parent) : QObject(parent), m_hub(hub)
{
}

MacNewThreadModel::~MacNewThreadModel() = default;

// Published fields.

template<typename T>
void MacNewThreadModel::setFormField(T& field, T value, void (MacNewThreadModel::*signal)())
{
    // Setting the same value again must leave a pending confirmation alone, because the form is
    // still the one the hub asked about.
    if (field == value)
        return;
    publish(*this, field, std::move(value), signal);
    // Withdrawn after the field is published, so an observer of the field's own signal can still
    // see the old confirmation.
    setNeedsConfirmation(false);
}

void MacNewThreadModel::setProject(std::optional<QString> project)
{
    setFormField(m_project, std::move(project), &MacNewThreadModel::projectChanged);
}

void MacNewThreadModel::setAgent(std::optional<QString> agent)
{
    setFormField(m_agent, std::move(agent), &MacNewThreadModel::agentChanged);
}

void MacNewThreadModel::setModel(std::optional<QString> model)
{
    setFormField(m_model, std::move(model), &MacNewThreadModel::modelChanged);
}

void MacNewThreadModel::setMessage(QString message)
{
    setFormField(m_message, std::move(message), &MacNewThreadModel::messageChanged);
}

// Sets the field alone. A change by the user goes through selectMachine(), which also drops the
// choices that belong to the old catalog.
void MacNewThreadModel::setMachine(std::optional<QString> machine)
{
    setFormField(m_machine, std::move(machine), &MacNewThreadModel::machineChanged);
}

// Goes to publish() directly, so a reloaded list does not withdraw a confirmation; only a change
// of the chosen machine does.
void MacNewThreadModel::setMachines(QList<MachineInfo> machines)
{
    publish(*this, m_machines, std::move(machines), &MacNewThreadModel::machinesChanged);
}

void MacNewThreadModel::setLoading(bool loading)
{
    publish(*this, m_loading, loading, &MacNewThreadModel::loadingChanged);
}

void MacNewThreadModel::setCatalog(std::optional<Catalog> catalog)
{
    publish(*this, m_catalog, std::move(catalog), &MacNewThreadModel::catalogChanged);
}

void MacNewThreadModel::setBusy(bool busy)
{
    publish(*this, m_busy, busy, &MacNewThreadModel::busyChanged);
}

void MacNewThreadModel::setProblem(std::optional<QString> problem)
{
    publish(*this, m_problem, std::move(problem), &MacNewThreadModel::problemChanged);
}

void MacNewThreadModel::setNeedsConfirmation(bool needsConfirmation)
{
    publish(*this, m_needsConfirmation, needsConfirmation, &MacNewThreadModel::needsConfirmationChanged);
}

// Derived values.

std::optional<MachineInfo> MacNewThreadModel::selectedMachine() const
{
    const auto found = std::find_if(m_machines.cbegin(), m_machines.cend(),
                                    [this](const MachineInfo& machine) { return sameText(m_machine, machine.origin); });
    return found == m_machines.cend() ? std::nullopt : std::optional(*found);
}

// The pointer leads into m_catalog and is valid only until the catalog is replaced. Don't hold it
// across an await or a call to setCatalog().
const CatalogAgent* MacNewThreadModel::chosenAgent() const
{
    if (!m_catalog)
        return nullptr;
    const auto found = std::find_if(m_catalog->agents.cbegin(), m_catalog->agents.cend(),
                                    [this](const CatalogAgent& agent) { return sameText(m_agent, agent.instance); });
    return found == m_catalog->agents.cend() ? nullptr : &*found;
}

QList<CatalogModel> MacNewThreadModel::modelsForAgent() const
{
    const CatalogAgent* agent = chosenAgent();
    return agent ? agent->modelsRecentFirst() : QList<CatalogModel>();
}

bool MacNewThreadModel::canStart() const
{
    if (m_busy)
        return false;
    // Only a machine found in the loaded list can be refused here. A chosen origin that is not in
    // the list passes, and the hub decides.
    if (const std::optional<MachineInfo> selected = selectedMachine(); selected && selected->unavailableReason())
        return false;
    if (!m_machine || !m_project || !m_agent || !m_model)
        return false;
    return !trimmedWhiteSpaceAndNewlines(m_message).isEmpty();
}

bool MacNewThreadModel::isCurrent(qint64 generation) const
{
    // Also false once the hub model is gone, so a true result allows m_hub to be used until the
    // next await.
    return m_hub && m_hub->pairingGeneration() == generation;
}

// Machines and catalogs.

QCoro::Task<> MacNewThreadModel::loadMachines(CancelToken token)
{
    const QPointer<MacHubModel> hub = m_hub;
    const std::optional<HubClient> client = hub ? hub->client() : std::nullopt;
    if (!client || m_loading)
        co_return;
    setLoading(true);
    const qint64 generation = hub->pairingGeneration();
    const QPointer<MacNewThreadModel> guard(this);
    const MachineListRead read = co_await readMachineList(hub, *client, token);
    // The form can be destroyed while the read is suspended, so no member may be touched before
    // this check.
    if (!guard)
        co_return;
    if (isCurrent(generation) && !token.isCancelled()) {
        if (read.machines) {
            setMachines(*read.machines);
            // The project, agent and model are left as they are here; adoptCatalog() keeps those
            // that the new catalog still offers.
            setMachine(chosenMachine(m_machines));
            if (m_machine) {
                // Awaited while loading is still set, so the flag covers the list and its catalog
                // as one load.
                co_await loadCatalog(*m_machine, token);
                if (!guard)
                    co_return;
            }
        } else {
            setProblem(problemText(read.failure));
        }
    }
    // Reached for dropped results too; otherwise a cancelled load would leave the flag set and
    // block every later load.
    setLoading(false);
}

QCoro::Task<> MacNewThreadModel::selectMachine(QString origin, CancelToken token)
{
    if (sameText(m_machine, origin))
        co_return;
    // The machine must be set before the load, because loadCatalog() drops a catalog whose origin
    // is not the chosen one. The other choices are cleared before the await, so none of them shows
    // under the wrong machine.
    setMachine(origin);
    setProject(std::nullopt);
    setAgent(std::nullopt);
    setModel(std::nullopt);
    setCatalog(std::nullopt);
    co_await loadCatalog(std::move(origin), std::move(token));
}

QCoro::Task<> MacNewThreadModel::loadCatalog(QString origin, CancelToken token)
{
    const QPointer<MacHubModel> hub = m_hub;
    const std::optional<HubClient> client = hub ? hub->client() : std::nullopt;
    if (!client)
        co_return;
    const qint64 generation = hub->pairingGeneration();
    const QPointer<MacNewThreadModel> guard(this);
    // Named: a capturing temporary in the awaiting expression is mishandled by the compiler.
    PairedOperation<Catalog> read = [origin](HubClient paired, CancelToken inner) {
        return HubRecordReads::catalog(std::move(paired), origin, std::move(inner));
    };
    std::optional<Catalog> catalog;
    std::exception_ptr failure;
    try {
        catalog = co_await hub->withPairedClient<Catalog>(*client, false, token, std::move(read));
    } catch (...) {
        failure = std::current_exception();
    }
    // The checks cover failures as well as catalogs. If the user picks machine A and then B, a
    // late answer or error for A finds B chosen and changes nothing.
    if (!guard || token.isCancelled() || !isCurrent(generation) || !sameText(m_machine, origin))
        co_return;
    if (catalog)
        adoptCatalog(std::move(*catalog));
    else
        setProblem(problemText(failure));
}

void MacNewThreadModel::adoptCatalog(Catalog catalog)
{
    setCatalog(std::move(catalog));
    // Refers to the stored catalog, since the parameter has been moved from.
    const QList<CatalogProject>& projects = m_catalog->projects;
    const bool keepsProject = std::any_of(projects.cbegin(), projects.cend(), [this](const CatalogProject& project) {
        return sameText(m_project, project.id);
    });
    // With p2 chosen, a catalog of p1 and p2 keeps p2, while one of p1 and p3 selects p1. After
    // selectMachine() nothing is chosen, so the first project is taken.
    if (!keepsProject)
        setProject(projects.isEmpty() ? std::nullopt : std::optional(projects.first().id));

    // The agent is settled before the model, because a model id is only looked up among the models
    // of its agent.
    if (const CatalogAgent* kept = chosenAgent()) {
        const bool keepsModel = std::any_of(kept->models.cbegin(), kept->models.cend(),
                                            [this](const CatalogModel& model) { return sameText(m_model, model.id); });
        if (!keepsModel)
            setModel(firstModelOf(*kept));
        return;
    }
    const QList<CatalogAgent>& agents = m_catalog->agents;
    setAgent(agents.isEmpty() ? std::nullopt : std::optional(agents.first().instance));
    // A replaced agent always brings a new model, even if the old id also exists there. Without
    // agents both become unset and canStart() stays false.
    setModel(agents.isEmpty() ? std::nullopt : firstModelOf(agents.first()));
}
