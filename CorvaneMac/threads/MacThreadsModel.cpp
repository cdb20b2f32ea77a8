/*
 * Keeps the state behind a thread list: search text, agent filter, selection, the stack of threads
 * to return to and a cache with one model per opened thread. Navigation quiets the thread being
 * left while it is still selected, then moves the selection, then asks modelFor for the thread's
 * model. Rows and counts are worked out on demand from the history and the hub's sessions. When
 * the pairing generation moves, resetForPairing stops voice work and puts the search, selection,
 * cache and start capability back to their initial state.
 */
#include "threads/MacThreadsModel.h"

#include "live/HubFailureKind.h"
#include "live/MacHubModel.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadModel.h"
#include "threads/detail/MachineListRead.h"
#include "threads/detail/Publish.h"

#include <QPointer>

#include <algorithm>
#include <utility>

MacThreadsModel::MacThreadsModel(MacHubModel& hub, Services services, QObject* parent)
    : QObject(parent),
      m_hub(hub),
      m_localSTT(services.localSTT),
      m_clock(services.clock),
      m_voice(std::move(services.voice)),
      m_history(new MacThreadHistoryModel(hub, services.clock, this))
{
    m_attachmentCache.setGeneration(m_hub.pairingGeneration());
    // Only values after the one current now start the threads over.
    connect(&m_hub, &MacHubModel::pairingGenerationChanged, this, &MacThreadsModel::resetForPairing);
    connect(m_history, &MacThreadHistoryModel::changed, this, &MacThreadsModel::changed);
}

MacThreadsModel::~MacThreadsModel() = default;

void MacThreadsModel::install(MacThreadsHooks hooks)
{
    // Both functions must be set, because calling an empty std::function throws
    // std::bad_function_call when a thread model asks.
    m_hooks = std::move(hooks);
}

// Published fields.

void MacThreadsModel::setQuery(const QString& query)
{
    publish(*this, m_query, query, &MacThreadsModel::queryChanged);
}

void MacThreadsModel::setAgentFilter(AgentThreadFilter filter)
{
    publish(*this, m_agentFilter, filter, &MacThreadsModel::agentFilterChanged);
}

void MacThreadsModel::setSelected(std::optional<SessionCard> card)
{
    publish(*this, m_selected, std::move(card), &MacThreadsModel::selectedChanged);
}

void MacThreadsModel::setSubthreadStack(QList<SessionCard> stack)
{
    publish(*this, m_subthreadStack, std::move(stack), &MacThreadsModel::subthreadStackChanged);
}

void MacThreadsModel::setCanStart(bool canStart)
{
    publish(*this, m_canStart, canStart, &MacThreadsModel::canStartChanged);
}

void MacThreadsModel::setCapabilityChecked(bool checked)
{
    publish(*this, m_capabilityChecked, checked, &MacThreadsModel::capabilityCheckedChanged);
}

void MacThreadsModel::announceModels()
{
    Q_EMIT modelsChanged();
    Q_EMIT changed();
}

// Thread models.

QSet<QString> MacThreadsModel::protectedKeys() const
{
    QSet<QString> keys;
    for (const SessionCard& card : m_subthreadStack)
        keys.insert(card.id());
    if (m_selected)
        keys.insert(m_selected->id());
    return keys;
}

// Looks the thread up by card id and builds a model only on a miss. Callers that change the
// selection do so before calling, because the protected keys are read from the selection and the
// stack at the moment a new model is added.
MacThreadModel& MacThreadsModel::modelFor(const SessionCard& card)
{
    const QString key = card.id();
    if (MacThreadModel* cached = m_models.touch(key))
        return *cached;
    auto* model = new MacThreadModel(card, &m_hub, m_clock, m_voice);
    // Done before the model is cached and announced, so an observer of modelsChanged does not meet
    // a model without its hooks.
    installHooksOn(*model, key);
    m_models.add(key, model, protectedKeys());
    announceModels();
    return *model;
}

// Each hook holds this model weakly: a thread model may outlive it.
void MacThreadsModel::installHooksOn(MacThreadModel& model, const QString& key)
{
    const QPointer<MacThreadsModel> self(this);
    MacThreadModel::Hooks hooks;
    // The hooks are looked up in m_hooks on each call rather than copied, so a later install()
    // also reaches models made earlier.
    hooks.captureIsAllowed = [self] { return !self || self->m_hooks.captureIsAllowed(); };
    // The panel shows a thread only while it is the selected one.
    hooks.panelIsVisible = [self, key] {
        return self && self->m_hooks.panelIsVisible() && self->m_selected && self->m_selected->id() == key;
    };
    hooks.onDictationStateChanged = [self] {
        if (self)
            Q_EMIT self->changed();
    };
    model.install(std::move(hooks));
    model.setLocalSTT(m_localSTT);
}

MacThreadModel* MacThreadsModel::selectedModel() const
{
    return m_selected ? m_models.model(m_selected->id()) : nullptr;
}

void MacThreadsModel::stopSelectedVoice()
{
    MacThreadModel* model = selectedModel();
    if (!model)
        return;
    // Only a recording in progress is cancelled. A draft that is already recorded stays, with its
    // countdown paused.
    if (model->recorder())
        model->cancelVoice();
    model->pauseVoiceCountdown();
}

void MacThreadsModel::select(const SessionCard& card)
{
    // Selecting the thread that is already open leaves its voice work running. The call must come
    // before setSelected, since stopSelectedVoice finds the model through the current selection.
    if (!m_selected || m_selected->id() != card.id())
        stopSelectedVoice();
    setSubthreadStack({});
    setSelected(card);
    modelFor(card);
}

void MacThreadsModel::openSubthread(const SessionCard& card)
{
    // Nothing is stacked without a selection or when the same thread is opened again, so a thread
    // never sits directly on top of itself. With A selected, opening B and then C leaves the stack
    // [A, B], and popSubthread returns to B.
    if (m_selected && m_selected->id() != card.id()) {
        stopSelectedVoice();
        setSubthreadStack(m_subthreadStack + QList<SessionCard>{*m_selected});
    }
    setSelected(card);
    modelFor(card);
}

bool MacThreadsModel::popSubthread()
{
    if (m_subthreadStack.isEmpty())
        return false;
    QList<SessionCard> stack = m_subthreadStack;
    const SessionCard previous = stack.takeLast();
    setSubthreadStack(std::move(stack));
    // The selection still names the sub-thread being left, so this stops that one and not the
    // thread being returned to.
    stopSelectedVoice();
    setSelected(previous);
    modelFor(previous);
    return true;
}

void MacThreadsModel::cancelAllVoice()
{
    // A copy: observers told of a change may ask for models meanwhile.
    const QList<MacThreadModel*> cached = models().values();
    for (MacThreadModel* model : cached)
        model->cancelVoice();
}

bool MacThreadsModel::hasVoiceActivity() const
{
    // A draft counts only while its end time is set; a paused or absent countdown is not activity.
    return std::any_of(models().cbegin(), models().cend(), [](const MacThreadModel* model) {
        return model->recorder() || (model->voice() && model->voice()->ends);
    });
}

// Rows and counts.

QList<std::pair<SessionCard, bool>> MacThreadsModel::matchingRows() const
{
    // Folded once for the whole pass. A query that folds to nothing lets every row through without
    // consulting the index.
    const QString query = foldedSearchText(m_query);
    QList<std::pair<SessionCard, bool>> matching;
    for (const SessionCard& card : m_history->displayRows(m_hub.sessions())) {
        if (query.isEmpty() || m_searchIndex.matches(card, query))
            matching.append({card, isAgentThread(card)});
    }
    return matching;
}

QList<SessionCard> MacThreadsModel::visibleRows() const
{
    QList<SessionCard> visible;
    for (const auto& [card, agent] : matchingRows()) {
        if (showsThread(m_agentFilter, agent))
            visible.append(card);
    }
    return visible;
}

int MacThreadsModel::agentThreadCount() const
{
    const auto matching = matchingRows();
    return int(std::count_if(matching.cbegin(), matching.cend(), [](const auto& row) { return row.second; }));
}

int MacThreadsModel::hiddenMatchingAgentCount() const
{
    // Applies the same emptiness test as matchingRows, so a query that folds to nothing does not
    // report every agent thread as a hidden match.
    if (m_agentFilter != AgentThreadFilter::hideAgents || foldedSearchText(m_query).isEmpty())
        return 0;
    return agentThreadCount();
}

// Starting threads.

QCoro::Task<> MacThreadsModel::checkCanStart(CancelToken token)
{
    const std::optional<HubClient> client = m_hub.client();
    if (!client) {
        setCapabilityChecked(true);
        setCanStart(false);
        co_return;
    }
    // Taken before the request is awaited, because the pairing can change or this model can be
    // destroyed while the answer is on its way.
    const qint64 generation = m_hub.pairingGeneration();
    const QPointer<MacThreadsModel> guard(this);
    const QPointer<MacHubModel> hub(&m_hub);
    const MachineListRead read = co_await readMachineList(hub, *client, token);
    // The guard has to be tested first: m_hub is reached through this object, which may be gone by
    // now.
    if (!guard || m_hub.pairingGeneration() != generation)
        co_return;
    if (const auto& machines = read.machines) {
        setCapabilityChecked(true);
        // One suitable machine is enough. A missing start flag counts as yes, so an online machine
        // with z5 and no flag allows a start, while one with the flag set to false does not.
        setCanStart(std::any_of(machines->cbegin(), machines->cend(), [](const MachineInfo& machine) {
            return machine.online && machine.z5 && machine.start.value_or(true);
        }));
    } else if (const std::optional<int> status = hubHttpStatus(read.failure); status == 403 || status == 404) {
        setCapabilityChecked(true);
        setCanStart(false);
    }
}

// Pairing.

void MacThreadsModel::resetForPairing()
{
    // Must run while the models are still cached; after the clear below there would be none left
    // to cancel.
    cancelAllVoice();
    m_attachmentCache.setGeneration(m_hub.pairingGeneration());
    setQuery({});
    setAgentFilter(AgentThreadFilter::hideAgents);
    setSubthreadStack({});
    // Selection and stack are emptied before the cache, so observers told of the model change do
    // not find a selected thread whose model has gone.
    setSelected(std::nullopt);
    // An already empty cache is not announced, since nothing about it changes.
    if (!m_models.models().isEmpty()) {
        m_models.clear();
        announceModels();
    }
    setCanStart(false);
    setCapabilityChecked(false);
}
