// MacHubModel: snapshots, the full refresh, the sessions list and the two polls.
#include "live/MacHubModel.h"

#include "hub/HubError.h"
#include "hub/HubReads.h"
#include "hub/HubRecordReads.h"
#include "hub/MacControlRefusal.h"
#include "platform/Clock.h"
#include "platform/Sleeper.h"

using namespace Qt::StringLiterals;

namespace {

const QString StatePath = u"/v1/state"_s;
// applySessions looks for this prefix to tell a sessions error from any other, so the text built
// here and the check there must share the constant.
const QString AgentsErrorPrefix = u"Agents: "_s;

PairedOperation<HubState> stateRequest()
{
    return [](HubClient client, CancelToken token) { return HubReads::fetchState(client, StatePath, token); };
}

PairedOperation<QList<SessionCard>> sessionsRequest()
{
    return [](HubClient client, CancelToken token) { return HubRecordReads::sessions(client, token); };
}

// What the pages show when the sessions list failed: the cross-machine explanation of a 403,
// else the failure's own text.
QString agentsError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        if (const auto refusal = crossMachineRefusalMessage(failure))
            return AgentsErrorPrefix + *refusal;
    } catch (...) {
    }
    return AgentsErrorPrefix + failureDescription(error);
}

}  // namespace

// Fetches the state, publishes it through acceptState and returns what the model then holds, which
// can be newer than the fetched one if another reply won the race. Failures are rethrown whether
// or not they were also reported.
QCoro::Task<HubState> MacHubModel::refreshState(HubClient client, bool report, CancelToken token)
{
    const QPointer<MacHubModel> guard(this);
    const qint64 connection = m_link.connectionID;
    // Taken before the request goes out, so the ticket ranks the reply by when it was asked for
    // and not by when it arrived.
    const qint64 ticket = takeStateTicket();
    std::exception_ptr failure;
    try {
        const HubState fetched = co_await withPairedClient<HubState>(client, false, token, stateRequest());
        // The model can be destroyed while the request is suspended, so no member may be touched
        // before this check. The exception is caught below, and the null guard then keeps it from
        // being reported.
        if (!guard)
            throw CancellationError();
        acceptState(fetched, ticket);
        if (m_snapshot.state) {
            HubState current = *m_snapshot.state;  // the task's promise moves from what it returns
            co_return current;
        }
        throw MacAcknowledgementError();
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure that belongs to an earlier connection or a cancelled call says nothing about the
    // current hub, so it must not mark it unreachable.
    if (report && guard && m_link.connectionID == connection && !token.isCancelled())
        reportStateFailure(ticket, failure);
    std::rethrow_exception(failure);
}

// Failures compete in the same order as successful states: with ticket 5 already accepted, a late
// failure of ticket 4 is dropped and the hub stays reachable. The last state itself is not cleared
// here.
void MacHubModel::reportStateFailure(qint64 ticket, std::exception_ptr error)
{
    if (!m_snapshot.stateOrder.accept(ticket))
        return;
    setReachable(false);
    clearOutputNotices();
    clearListeningRelease();
    clearVoiceprintNotice();
    clearPendingRequests();
    setError(failureDescription(error));
    clearSpeech();
}

void MacHubModel::acceptState(const HubState& state, qint64 ticket)
{
    if (!m_snapshot.stateOrder.accept(ticket))
        return;
    // The first state accepted after a failure ends the unreachable phase and removes its error.
    // While the hub is reachable an error is left alone, since it can come from the sessions list.
    if (!m_link.reachable) {
        if (m_link.error)
            setError(std::nullopt);
        setReachable(true);
    }
    applyState(state);
}

void MacHubModel::applyState(const HubState& state)
{
    // A copy, because setState below replaces the stored value while previous is still needed for
    // dropping the output notices.
    const std::optional<HubState> old = m_snapshot.state;
    const HubState* previous = old ? &*old : nullptr;
    if (state.muted || !previous || previous->speaker != state.speaker)
        clearSpeech();
    applyLeaseChange(previous, state);
    settleRequestedSpeaker(state);
    if (!previous || *previous != state)
        setState(state);
    clearListeningRelease();
    dropOutputNoticesFor(previous, state);
    if (state.recent)
        mergeRecent(*state.recent);
}

// Runs state, voice catalog and policy, speech hints and sessions in that order. The refreshing
// flag stays set until refreshSessionsOfRefresh ends, so a second full refresh on the same
// connection can't overlap this one.
QCoro::Task<> MacHubModel::refresh(bool force, CancelToken token)
{
    const std::optional<HubClient> current = client();
    if (!current)
        co_return;
    const QPointer<MacHubModel> guard(this);
    if (m_link.refreshing) {
        // During a running refresh a forced call still fetches a fresh state but leaves the other
        // steps to the run in progress; an unforced one does nothing.
        if (force) {
            try {
                co_await refreshState(*current, true, token);
            } catch (...) {
            }
        }
        co_return;
    }
    m_link.refreshing = true;
    const qint64 connection = m_link.connectionID;
    try {
        co_await refreshState(*current, true, token);
    } catch (...) {
        // After a change of connection the flag may already stand for the new connection's
        // refresh, so a stale run leaves it untouched.
        if (guard && m_link.connectionID == connection)
            m_link.refreshing = false;
        co_return;
    }
    if (!guard)
        co_return;
    // The catalog is behind when the revision was raised without a store, as
    // invalidateVoiceCatalog does. The load runs as its own task and this refresh doesn't wait for
    // it.
    if (m_voice.loadedRevision != m_voice.revision && !m_voice.catalogUnsupported)
        startVoiceCatalogLoad();
    const double now = m_deps.clock->uptime();
    co_await updateVoicePolicy(*current, connection, now, token);
    if (!guard)
        co_return;
    requestSTTHintsIfDue(connection, now);
    if (m_link.connectionID != connection)
        co_return;
    co_await refreshSessionsOfRefresh(*current, connection, token);
}

// Settles the auto-send policy for the origin in the state's you field. Without an origin, or when
// the catalog can't be fetched, a policy that is already known stays.
QCoro::Task<> MacHubModel::updateVoicePolicy(HubClient client, qint64 connection, double now, CancelToken token)
{
    const std::optional<QString> origin = m_snapshot.state ? m_snapshot.state->you : std::nullopt;
    if (!origin) {
        fallBackVoicePolicy();
        co_return;
    }
    const auto& last = m_voice.lastCatalogFetch;
    // The throttle holds for one origin, so a changed origin is fetched at once. After a fetch at
    // uptime 100, the same origin waits until ThrottleSeconds have passed since 100.
    if (last && last->origin == *origin && now - last->at < ThrottleSeconds)
        co_return;
    const QPointer<MacHubModel> guard(this);
    PairedOperation<Catalog> fetch = [origin = *origin](HubClient paired, CancelToken cancel) {
        return fetchCatalog(paired, origin, cancel);
    };
    std::optional<Catalog> catalog;
    try {
        catalog = co_await withPairedClient<Catalog>(client, false, token, std::move(fetch));
    } catch (...) {
        // The next refresh asks again; the throttle only counts successes.
    }
    if (!guard || m_link.connectionID != connection)
        co_return;
    if (!catalog) {
        fallBackVoicePolicy();
        co_return;
    }
    m_voice.lastCatalogFetch = CatalogFetch{*origin, now};
    const std::optional<bool> stateVoice = m_snapshot.state ? m_snapshot.state->auto_send_voice : std::nullopt;
    const std::optional<bool> hintsVoice = m_voice.sttHints ? m_voice.sttHints->autoSendVoice : std::nullopt;
    // The first source with a value wins: catalog, then state, then hints. With no catalog value,
    // a state saying false beats hints saying true, because an optional holding false still counts
    // as present.
    m_voice.policy = catalog->autoSendVoice ? catalog->autoSendVoice : stateVoice ? stateVoice : hintsVoice;
}

// Fills an empty policy and never replaces one, so a failed fetch can't overwrite what a catalog
// settled earlier.
void MacHubModel::fallBackVoicePolicy()
{
    if (m_voice.policy)
        return;
    const std::optional<bool> stateVoice = m_snapshot.state ? m_snapshot.state->auto_send_voice : std::nullopt;
    m_voice.policy = stateVoice ? stateVoice : m_voice.sttHints ? m_voice.sttHints->autoSendVoice : std::nullopt;
}

void MacHubModel::requestSTTHintsIfDue(qint64 connection, double now)
{
    if (m_voice.sttHintsUnsupported || m_link.connectionID != connection)
        return;
    if (m_voice.lastSTTHintsFetch && now - *m_voice.lastSTTHintsFetch < ThrottleSeconds)
        return;
    // The time is noted before the request starts, so failures count against this throttle too,
    // unlike the catalog's.
    m_voice.lastSTTHintsFetch = now;
    startSTTHintsRefresh();
}

QCoro::Task<> MacHubModel::refreshSessionsOfRefresh(HubClient client, qint64 connection, CancelToken token)
{
    const QPointer<MacHubModel> guard(this);
    std::exception_ptr failure;
    QList<SessionCard> sessions;
    try {
        sessions = co_await withPairedClient<QList<SessionCard>>(client, false, token, sessionsRequest());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || m_link.connectionID != connection)
        co_return;
    if (!failure) {
        applySessions(std::move(sessions));
    } else {
        // A 403 means the hub refuses the list, so cards already shown are withdrawn. After any
        // other failure the last list stays.
        if (hubHttpStatus(failure) == 403 && !m_snapshot.sessions.isEmpty())
            setSessions({});
        const QString message = agentsError(failure);
        if (m_link.error != message)
            setError(message);
    }
    // Releases the flag set in refresh, after success and failure alike; without this the next
    // polls would return early.
    m_link.refreshing = false;
}

void MacHubModel::applySessions(QList<SessionCard> sessions)
{
    if (sessions != m_snapshot.sessions)
        setSessions(std::move(sessions));
    if (m_link.error && m_link.error->startsWith(AgentsErrorPrefix))
        setError(std::nullopt);
}

QCoro::Task<> MacHubModel::refreshSessions(CancelToken token)
{
    const std::optional<HubClient> current = client();
    if (!current)
        co_return;
    const QPointer<MacHubModel> guard(this);
    const qint64 connection = m_link.connectionID;
    try {
        QList<SessionCard> sessions =
            co_await withPairedClient<QList<SessionCard>>(*current, false, token, sessionsRequest());
        if (guard && m_link.connectionID == connection)
            applySessions(std::move(sessions));
    } catch (...) {
        // A quick refresh shows no error and keeps the list it has.
    }
}

void MacHubModel::requestQuickSessionsRefresh()
{
    // A request made while one is running is dropped, not queued: the slot stays filled until
    // runQuickSessionsRefresh empties it.
    if (m_tasks.quickSessionsRefresh || !client())
        return;
    auto body = [guard = QPointer<MacHubModel>(this), connection = m_link.connectionID](CancelToken token) {
        return runQuickSessionsRefresh(guard, connection, token);
    };
    m_tasks.quickSessionsRefresh = AsyncTask::start("quick sessions refresh", std::move(body), m_tasks.lifetime.child());
}

QCoro::Task<> MacHubModel::runQuickSessionsRefresh(QPointer<MacHubModel> model, qint64 connection, CancelToken token)
{
    if (!model)
        co_return;
    co_await model->refreshSessions(token);
    if (model && model->m_link.connectionID == connection)
        model->m_tasks.quickSessionsRefresh.reset();
}

// Coalesces requests: three that arrive during a refresh set one flag, and runSnapshotRefreshes
// goes round once more, not three times.
void MacHubModel::requestSnapshotRefresh()
{
    if (m_tasks.snapshotRefresh) {
        m_link.snapshotAgain = true;
        return;
    }
    auto body = [guard = QPointer<MacHubModel>(this), connection = m_link.connectionID](CancelToken token) {
        return runSnapshotRefreshes(guard, connection, token);
    };
    m_tasks.snapshotRefresh = AsyncTask::start("snapshot refresh", std::move(body), m_tasks.lifetime.child());
}

QCoro::Task<> MacHubModel::runSnapshotRefreshes(QPointer<MacHubModel> model, qint64 connection, CancelToken token)
{
    const auto current = [&] { return model && !token.isCancelled() && model->m_link.connectionID == connection; };
    while (current()) {
        // Cleared before the wait, so a request that arrives during the refresh sets it again and
        // is seen by the check that follows.
        model->m_link.snapshotAgain = false;
        co_await model->refresh(true, token);
        if (!current() || !model->m_link.snapshotAgain)
            break;
    }
    if (model && model->m_link.connectionID == connection)
        model->m_tasks.snapshotRefresh.reset();
}

void MacHubModel::startRefresh(bool force)
{
    auto body = [guard = QPointer<MacHubModel>(this), force](CancelToken token) { return refreshOf(guard, force, token); };
    AsyncTask::start("hub refresh", std::move(body), m_tasks.lifetime.child());
}

QCoro::Task<> MacHubModel::refreshOf(QPointer<MacHubModel> model, bool force, CancelToken token)
{
    if (model)
        co_await model->refresh(force, token);
}

QCoro::Task<> MacHubModel::pollLoop(QPointer<MacHubModel> model, CancelToken token)
{
    while (!token.isCancelled() && model) {
        co_await model->refresh(false, token);
        if (token.isCancelled() || !model)
            co_return;
        Sleeper* sleeper = model->m_deps.sleeper;
        co_await sleeper->sleep(Sleeper::Seconds(model->pollInterval()), token);
    }
}

double MacHubModel::pollInterval() const
{
    // The slow rate needs both a live stream and a hidden panel; if either is missing, the busy
    // rate applies.
    return m_link.streamLive && !m_link.panelVisible ? QuietPollSeconds : BusyPollSeconds;
}

void MacHubModel::startServicePoll()
{
    // The earlier loop is cancelled first, otherwise two loops would probe side by side.
    if (m_tasks.servicePoll)
        m_tasks.servicePoll->cancel();
    auto body = [guard = QPointer<MacHubModel>(this)](CancelToken token) { return servicePollLoop(guard, token); };
    m_tasks.servicePoll = AsyncTask::start("local service poll", std::move(body), m_tasks.lifetime.child());
}

QCoro::Task<> MacHubModel::servicePollLoop(QPointer<MacHubModel> model, CancelToken token)
{
    while (!token.isCancelled() && model) {
        const MacServiceStatus status = co_await MacServiceStatus::load(model->m_deps.serviceProbe);
        if (token.isCancelled() || !model)
            co_return;
        if (status != model->m_services.status)
            model->setLocalServiceStatus(status);
        const double interval =
            model->m_link.panelVisible ? VisibleServicePollSeconds : HiddenServicePollSeconds;
        Sleeper* sleeper = model->m_deps.sleeper;
        co_await sleeper->sleep(Sleeper::Seconds(interval), token);
    }
}

void MacHubModel::setState(std::optional<HubState> state)
{
    // The old devices are copied before the state is replaced, so the display names are worked out
    // again just when the list differs.
    const QList<Device> before = m_snapshot.state ? m_snapshot.state->devices : QList<Device>();
    m_snapshot.state = std::move(state);
    const QList<Device> devices = m_snapshot.state ? m_snapshot.state->devices : QList<Device>();
    if (devices != before)
        m_snapshot.deviceNames = Device::displayNames(devices);
    Q_EMIT stateChanged();
}

void MacHubModel::setSessions(QList<SessionCard> sessions)
{
    m_snapshot.sessions = std::move(sessions);
    Q_EMIT sessionsChanged();
}

void MacHubModel::setSTTHints(std::optional<MacSTTHints> hints)
{
    m_voice.sttHints = std::move(hints);
    Q_EMIT sttHintsChanged();
}

QCoro::Task<MacServiceStatus> MacHubModel::loadLocalServiceStatus() const
{
    return MacServiceStatus::load(m_deps.serviceProbe);
}

void MacHubModel::publishLocalServiceStatus(const MacServiceStatus& status)
{
    setLocalServiceStatus(status);
}

void MacHubModel::setLocalServiceStatus(const MacServiceStatus& status)
{
    m_services.status = status;
    Q_EMIT localServiceStatusChanged(status);
}
