#include "live/MacHubModel.h"

#include "hub/HubError.h"
#include "hub/HubReads.h"
#include "live/EventCursor.h"
#include "live/EventStream.h"
#include "platform/Logging.h"
#include "platform/UserDefaults.h"

using namespace Qt::StringLiterals;

namespace {


}  // namespace

MacHubModel::MacHubModel(Services services, QObject* parent)
    : QObject(parent), m_deps(std::move(services))
{
    Q_ASSERT(m_deps.defaults && m_deps.clock && m_deps.sleeper && m_deps.serviceProbe);
}

MacHubModel::~MacHubModel()
{
    stopEventStream();
    m_tasks.lifetime.cancel();
}

std::optional<HubClient> MacHubModel::client() const
{
    if (!m_pairing.pairing || m_pairing.pairing == m_pairing.rejected)
        return std::nullopt;
    return HubClient(*m_pairing.pairing, std::nullopt, m_deps.requestSession, m_voice.policy);
}

std::optional<QString> MacHubModel::displayedHubURL() const
{
    const std::optional<Pairing>& shown = m_pairing.toConfirm ? m_pairing.toConfirm : m_pairing.pairing;
    if (!shown)
        return std::nullopt;
    return shown->baseURL().toString();
}

QCoro::Task<> MacHubModel::start()
{
    if (m_services.started)
        co_return;
    m_services.started = true;
    const QPointer<MacHubModel> guard(this);
    m_deps.defaults->remove(RetiredVoiceNameKey);
    restoreSelectedMacSpeaker();
    co_await adoptStoredOrBootstrapPairing();
    if (guard)
        startServicePoll();
}

QCoro::Task<> MacHubModel::adoptStoredOrBootstrapPairing()
{
    const QPointer<MacHubModel> guard(this);
    const MacHubPairingStore store = m_deps.store;
    std::optional<Pairing> loaded;
    std::optional<KeychainError> unreadable;
    try {
        loaded = co_await store.load();
    } catch (const KeychainError& error) {
        unreadable = error;
    }
    if (!guard)
        co_return;
    if (unreadable) {
        keychainCouldNotBeRead(*unreadable);
        co_return;
    }
    if (loaded && isAllowedHubURL(loaded->baseURL())) {
        restoreVoiceName(*loaded);
        if (!m_deps.confirmStoredPairingOnLaunch || isLoopbackHubURL(loaded->baseURL())) {
            setPairing(loaded);
            connect();
        } else {
            setPairingToConfirm(loaded);
        }
        co_return;
    }
    forgetVoiceName();
    const bool stored = co_await store.savedPairingExists();
    if (!guard)
        co_return;
    setHasUnloadedPairing(stored);
    if (loaded || stored)
        co_return;  // a stored pairing whose address is refused never leads to an import
    const std::optional<Pairing> imported =
        co_await importDesktopBootstrapPairing(m_deps.bootstrapFiles, store.saveBootstrap);
    if (!guard || !imported)
        co_return;
    setPairing(imported);
    m_pairing.didBootstrap = true;
    connect();
}

void MacHubModel::connect()
{
    const std::optional<HubClient> current = client();
    if (!current)
        return;
    const qint64 connection = m_link.connectionID;
    startEventStream(*current, connection);
    const QPointer<MacHubModel> guard(this);
    auto body = [guard](CancelToken token) { return pollLoop(guard, token); };
    m_tasks.poll = AsyncTask::start("hub poll", std::move(body), m_tasks.lifetime.child());
}

void MacHubModel::startEventStream(const HubClient& client, qint64 connection, std::shared_ptr<EventCursor> cursor)
{
    const QPointer<MacHubModel> guard(this);
    auto onEvent = [guard](QString type, QByteArray data, qint64 id) {
        return deliverEvent(guard, std::move(type), std::move(data), id);
    };
    auto onStatus = [guard, client](const ConnStatus& status, qint64 id) { handleStatus(guard, status, id, client); };
    m_tasks.stream = std::make_unique<EventStream>(client.pairing(), m_deps.requestSession, false, std::move(onEvent),
                                                   std::move(onStatus),
                                                   cursor ? std::move(cursor) : std::make_shared<EventCursor>(),
                                                   *m_deps.clock, *m_deps.sleeper);
    m_tasks.stream->start(connection);
}

QCoro::Task<> MacHubModel::deliverEvent(QPointer<MacHubModel> model, QString type, QByteArray data, qint64 connection)
{
    handleEvent(model, type, data, connection);
    co_return;
}

void MacHubModel::stopEventStream()
{
    if (m_tasks.stream)
        m_tasks.stream->stop();
    m_tasks.stream.reset();
}

void MacHubModel::disconnect()
{
    clearListeningRelease();
    dropVoiceCatalog();
    m_voice.loadedRevision.reset();
    m_voice.catalogUnsupported = false;
    dropPendingRequests();
    resetVoiceprint();
    setSTTHints(std::nullopt);
    m_voice.sttHintsUnsupported = false;
    m_link.streamLive = false;
    m_link.streamRefused = false;
    m_voice.lastCatalogFetch.reset();
    m_voice.lastSTTHintsFetch.reset();
    m_events.missingCounts.clear();
    ++m_link.connectionID;
    raisePairingGeneration();
    stopEventStream();
    if (m_tasks.poll)
        m_tasks.poll->cancel();
    m_tasks.poll.reset();
    if (m_tasks.quickSessionsRefresh)
        m_tasks.quickSessionsRefresh->cancel();
    m_tasks.quickSessionsRefresh.reset();
    if (m_tasks.snapshotRefresh)
        m_tasks.snapshotRefresh->cancel();
    m_tasks.snapshotRefresh.reset();
    m_link.snapshotAgain = false;
    m_link.refreshing = false;
    resetSpeakerControls();
    clearOutputNotices();
    dropSpeakingLease();
    setReachable(false);
    setState(std::nullopt);
    setSessions({});
    clearRecentLines();
    setError(std::nullopt);
    clearSpeech();
}

void MacHubModel::setPanelVisible(bool visible)
{
    if (m_link.panelVisible == visible)
        return;
    m_link.panelVisible = visible;
    if (!visible)
        return;
    if (m_tasks.servicePoll)
        startServicePoll();
    if (m_pairing.pairing)
        startRefresh(false);
}

qint64 MacHubModel::admitPairedCall(const HubClient& client, const CancelToken& token) const
{
    token.throwIfCancelled();
    const std::optional<HubClient> current = this->client();
    if (!current || current->pairing() != client.pairing())
        throw CancellationError();
    return m_link.connectionID;
}

void MacHubModel::checkPairedResult(const QPointer<MacHubModel>& model, qint64 connection, bool keep,
                                    const CancelToken& token)
{
    if (!model || model->m_link.connectionID != connection)
        throw CancellationError();
    if (!keep && token.isCancelled())
        throw CancellationError();
}

void MacHubModel::notePairedFailure(const QPointer<MacHubModel>& model, qint64 connection,
                                    const Pairing& pairing, std::exception_ptr error)
{
    if (model && model->m_link.connectionID == connection && isPairingRejection(error))
        model->rejectPairing(pairing);
}

void MacHubModel::setPairing(std::optional<Pairing> pairing)
{
    m_pairing.pairing = std::move(pairing);
    Q_EMIT pairingChanged();
}

void MacHubModel::setPairingToConfirm(std::optional<Pairing> pairing)
{
    m_pairing.toConfirm = std::move(pairing);
    Q_EMIT pairingToConfirmChanged();
}

void MacHubModel::setHasUnloadedPairing(bool value)
{
    m_pairing.hasUnloaded = value;
    Q_EMIT hasUnloadedPairingChanged();
}

void MacHubModel::keychainCouldNotBeRead(const KeychainError& error)
{
    // A bootstrap import would only fail to save, and treating the pairing as absent would invite
    // pairing over one that may well be stored.
    qCWarning(lcApplication,
              "The keyring (Secret Service) is unavailable, so the stored pairing cannot be read (status %d). "
              "Nothing was erased; start or unlock the keyring, then start Corvane again.",
              error.status());
    m_pairing.keychainUnavailable = true;
    Q_EMIT keychainUnavailableChanged();
}

void MacHubModel::setRejectedPairing(std::optional<Pairing> pairing)
{
    m_pairing.rejected = std::move(pairing);
    Q_EMIT rejectedPairingChanged();
}

void MacHubModel::raisePairingGeneration()
{
    Q_EMIT pairingGenerationChanged(++m_link.pairingGeneration);
}

void MacHubModel::setReachable(bool reachable)
{
    m_link.reachable = reachable;
    Q_EMIT reachableChanged(reachable);
}

void MacHubModel::setError(std::optional<QString> error)
{
    m_link.error = std::move(error);
    Q_EMIT errorChanged();
}
