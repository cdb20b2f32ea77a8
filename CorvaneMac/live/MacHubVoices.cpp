// MacHubModel: the voice catalog and the remembered voice name, the hub's own machine, the speech
// hints and the auto-send policy.
#include "live/MacHubModel.h"

#include "hub/HexHelpers.h"
#include "hub/HubError.h"
#include "hub/HubReads.h"
#include "hub/HubRecordReads.h"
#include "live/detail/ModelReads.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString VoicesPath = u"/v1/voices"_s;
const QString DefaultVoiceName = u"Mirel"_s;

// What a hub's remembered voice name is filed under: the SHA-256 of its address, in hex.
QString voiceNameScope(const Pairing& pairing)
{
    const QByteArray digest =
        QCryptographicHash::hash(pairing.baseURL().toString().toUtf8(), QCryptographicHash::Sha256);
    return sha256HexBytes(digest).join(QString());
}

// A 404 or 405 is read as a hub without the feature. A failure that carries no HTTP status matches
// neither and gives false.
bool isMissingFeature(std::exception_ptr error)
{
    const std::optional<int> status = hubHttpStatus(error);
    return status == 404 || status == 405;
}

QCoro::Task<> loadVoiceCatalogQuietly(QPointer<MacHubModel> model)
{
    if (!model)
        co_return;
    try {
        co_await model->loadVoiceCatalog(false);
    } catch (...) {
        // Whoever needs the catalog asks again; the model keeps what it has.
    }
}

QCoro::Task<> refreshSTTHintsQuietly(QPointer<MacHubModel> model, CancelToken token)
{
    if (!model)
        co_return;
    try {
        co_await model->refreshSTTHints(token);
    } catch (...) {
        // Only a cancellation reaches here.
    }
}

}  // namespace

// Joins the load in progress or starts one, then waits for its outcome, so several callers share
// one request. With force the running load is cancelled and a new one begins. An unsupported
// catalog fails at once with a 404 and sends nothing.
QCoro::Task<MacVoiceCatalog> MacHubModel::loadVoiceCatalog(bool force)
{
    const std::optional<HubClient> current = client();
    if (!current || m_voice.catalogUnsupported)
        throw HubError::http(404, QString());
    if (force)
        cancelVoiceLoad();
    if (!m_voice.load) {
        const qint64 ticket = m_voice.order.take();
        m_voice.loadTicket = ticket;
        // Copies of a VoiceLoad share these two pointers, so the running body, the model's slot
        // and the waiters see the same outcome. The body captures its copy before task is filled
        // in, so it holds no handle to its own task.
        VoiceLoad load{{}, std::make_shared<std::optional<MacVoiceCatalog>>(), std::make_shared<std::exception_ptr>()};
        auto body = [guard = QPointer<MacHubModel>(this), client = *current, connection = m_link.connectionID,
                     revision = m_voice.revision, ticket, load](CancelToken token) {
            return runVoiceLoad(guard, client, connection, revision, ticket, load, token);
        };
        load.task = AsyncTask::start("voice catalog load", std::move(body), m_tasks.lifetime.child());
        m_voice.load = load;
    }
    // Copied because the slot in m_voice can be reset or replaced during the wait, while the
    // shared outcome stays alive through this copy.
    const VoiceLoad joined = *m_voice.load;
    co_await joined.task.whenFinished();
    if (*joined.failure)
        std::rethrow_exception(*joined.failure);
    if (!*joined.result)
        throw CancellationError();  // cancelled before it began
    MacVoiceCatalog catalog = **joined.result;
    co_return catalog;
}

// Leaves a result or a failure in the shared load instead of throwing, as the waiters in
// loadVoiceCatalog read the outcome from there.
QCoro::Task<> MacHubModel::runVoiceLoad(QPointer<MacHubModel> model, HubClient client, qint64 connection,
                                        qint64 revision, qint64 ticket, VoiceLoad load, CancelToken token)
{
    try {
        if (!model)
            throw CancellationError();
        MacVoiceCatalog catalog = co_await model->fetchVoiceCatalogFor(client, connection, revision, ticket, token);
        *load.result = std::move(catalog);
    } catch (...) {
        *load.failure = std::current_exception();
    }
    // A newer load is never cleared by an older one.
    if (model && model->m_link.connectionID == connection && model->m_voice.loadTicket == ticket)
        model->m_voice.load.reset();
}

// Fetches the catalog and stores it if its ticket is accepted. A change of connection or revision
// during the request turns the reply into a cancellation, so a catalog from before an invalidation
// can't be stored.
QCoro::Task<MacVoiceCatalog> MacHubModel::fetchVoiceCatalogFor(HubClient client, qint64 connection, qint64 revision,
                                                               qint64 ticket, CancelToken token)
{
    const QPointer<MacHubModel> guard(this);
    const auto current = [&] {
        return guard && m_link.connectionID == connection && m_voice.revision == revision;
    };
    std::exception_ptr failure;
    try {
        PairedOperation<MacVoiceCatalog> fetch = [](HubClient paired, CancelToken cancel) {
            return ModelReads::fetchVoiceCatalog(paired, VoicesPath, cancel);
        };
        const MacVoiceCatalog catalog = co_await withPairedClient<MacVoiceCatalog>(client, false, token, fetch);
        token.throwIfCancelled();
        if (!current())
            throw CancellationError();
        if (m_voice.order.accept(ticket))
            storeVoiceCatalog(catalog, client.pairing());
        // When the ticket lost, the caller gets the newer catalog the model holds, or its own
        // reply if none is held.
        MacVoiceCatalog result = m_voice.catalog.value_or(catalog);
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isMissingFeature(failure))
        std::rethrow_exception(failure);
    // An accepted 404 or 405 is remembered, so later loads stop at the first check in
    // loadVoiceCatalog; invalidateVoiceCatalog lifts that again.
    if (current() && m_voice.order.accept(ticket)) {
        m_voice.catalogUnsupported = true;
        setVoiceCatalog(std::nullopt);
        forgetVoiceName();
    }
    // The status can be dereferenced because isMissingFeature has just found it to be 404 or 405.
    throw HubError::http(*hubHttpStatus(failure), QString());
}

void MacHubModel::acceptVoiceCatalog(const MacVoiceCatalog& catalog, const Pairing& pairing, qint64 ticket)
{
    if (!isCurrentClient(pairing) || !m_voice.order.accept(ticket))
        return;
    cancelVoiceLoad();
    // The revision is raised before the store, so storeVoiceCatalog records the new number as
    // loaded and refresh sees nothing to fetch. Starting from revision 4, both numbers end at 5.
    raiseVoiceRevision();
    storeVoiceCatalog(catalog, pairing);
}

void MacHubModel::invalidateVoiceCatalog()
{
    cancelVoiceLoad();
    // Gives a feature once found missing another try; without this the load started below would
    // end in a 404 at once.
    m_voice.catalogUnsupported = false;
    m_voice.order.accept(m_voice.order.take());  // every load in flight is now stale
    // No catalog is stored with this raise, so loadedRevision lags behind and each full refresh
    // starts a load until one stores a catalog or the feature proves missing.
    raiseVoiceRevision();
    startVoiceCatalogLoad();
}

void MacHubModel::storeVoiceCatalog(const MacVoiceCatalog& catalog, const Pairing& pairing)
{
    setVoiceCatalog(catalog);
    m_voice.loadedRevision = m_voice.revision;
    // A catalog that has no name for its default voice leaves the cached and the stored name as
    // they were.
    const std::optional<QString> name = catalog.voiceName(catalog.defaultVoice);
    if (!name)
        return;
    setCachedVoiceName(name);
    m_deps.defaults->setDictionary(VoiceNameKey, {{u"scope"_s, voiceNameScope(pairing)}, {u"name"_s, *name}});
}

// Takes the stored name just for the hub it was filed under. A name filed for another hub, or an
// entry with the wrong types, is removed from the defaults.
void MacHubModel::restoreVoiceName(const Pairing& pairing)
{
    const StoredValue<QVariantMap> stored = m_deps.defaults->dictionaryValue(VoiceNameKey);
    if (stored.isValid()) {
        const QVariant scope = stored.value().value(u"scope"_s);
        const QVariant name = stored.value().value(u"name"_s);
        if (scope.typeId() == QMetaType::QString && scope.toString() == voiceNameScope(pairing) &&
            name.typeId() == QMetaType::QString) {
            setCachedVoiceName(MacVoiceCatalog::cleanedName(name.toString()));
            return;
        }
    }
    forgetVoiceName();
}

void MacHubModel::forgetVoiceName()
{
    setCachedVoiceName(std::nullopt);
    m_deps.defaults->remove(VoiceNameKey);
}

// The first name is the general one: the catalog's default voice, then the cached name, then the
// built-in one. The second differs from it just while a speaking device is shown and its line has
// an attributed voice.
MacHubModel::VoiceNames MacHubModel::voiceDisplayName() const
{
    std::optional<QString> name;
    if (m_voice.catalog)
        name = m_voice.catalog->voiceName(m_voice.catalog->defaultVoice);
    if (!name && m_voice.cachedName && !m_voice.cachedName->isEmpty())
        name = m_voice.cachedName;
    const QString shown = name.value_or(DefaultVoiceName);
    const bool attributed = m_speech.attributedVoice && speakingDevice();
    return {shown, attributed ? *m_speech.attributedVoice : shown};
}

std::optional<QString> MacHubModel::agentVoiceName(const std::optional<QString>& agent) const
{
    const std::optional<MacVoiceCatalog>& catalog = m_voice.catalog;
    if (!catalog)
        return std::nullopt;
    // A missing agent, an agent without an entry and the entry "default" all lead to the catalog's
    // default voice.
    std::optional<QString> voice = agent ? catalog->agentVoiceID(*agent) : std::nullopt;
    if (!voice || *voice == "default"_L1)
        voice = catalog->defaultVoice;
    return catalog->voiceName(*voice);
}

QString MacHubModel::voiceLabel(const QString& voiceID) const
{
    return m_voice.catalog ? m_voice.catalog->label(voiceID) : MacVoiceCatalog::idLabel(voiceID);
}

QCoro::Task<std::optional<MachineInfo>> MacHubModel::refreshOwnMachine(HubClient client, QString origin)
{
    const qint64 ticket = m_voice.machineOrder.take();
    const QPointer<MacHubModel> guard(this);
    PairedOperation<QList<MachineInfo>> fetch = [](HubClient paired, CancelToken cancel) {
        return HubRecordReads::machines(paired, cancel);
    };
    const QList<MachineInfo> machines = co_await withPairedClient<QList<MachineInfo>>(client, false, {}, fetch);
    // The state may name another origin by the time the list arrives, and a machine found for the
    // old one must not be published.
    if (!guard || !m_snapshot.state || m_snapshot.state->you != origin)
        throw CancellationError();
    if (m_voice.machineOrder.accept(ticket)) {
        const auto own = std::find_if(machines.cbegin(), machines.cend(), [&origin](const MachineInfo& machine) {
            return machine.origin == origin && machine.summary;
        });
        setOwnMachine(own == machines.cend() ? std::nullopt : std::optional(*own));
    }
    // Returns the published machine, not the one just found, so a reply whose ticket lost hands
    // back the newer result.
    std::optional<MachineInfo> published = m_voice.ownMachine;
    co_return published;
}

void MacHubModel::acceptMachines(const SummarySetting& summary, const QString& origin, const Pairing& pairing,
                                 qint64 ticket)
{
    if (!isCurrentClient(pairing) || !m_voice.ownMachine || m_voice.ownMachine->origin != origin ||
        !m_voice.machineOrder.accept(ticket))
        return;
    MachineInfo machine = *m_voice.ownMachine;
    SummarySetting confirmed = summary;
    // A confirmation that lists no local models keeps those already known, so accepting a setting
    // doesn't empty the list.
    if (confirmed.localModels.isEmpty())
        confirmed.localModels = machine.summary ? machine.summary->localModels : QStringList();
    machine.summary = std::move(confirmed);
    setOwnMachine(std::move(machine));
}

QCoro::Task<Catalog> MacHubModel::fetchCatalog(HubClient client, QString origin, CancelToken token)
{
    Catalog catalog = co_await HubRecordReads::catalog(std::move(client), std::move(origin), std::move(token));
    co_return catalog;
}

// Sends the changed language through the ticket order as a whole state, so an older state still in
// flight can't bring back the former language.
void MacHubModel::acceptLanguage(const std::optional<QString>& language, const Pairing& pairing, qint64 ticket)
{
    if (!isCurrentClient(pairing) || !m_snapshot.state)
        return;
    HubState changed = *m_snapshot.state;
    changed.language = language;
    acceptState(changed, ticket);
}

QCoro::Task<> MacHubModel::refreshSTTHints(CancelToken token)
{
    const std::optional<HubClient> current = client();
    if (m_voice.sttHintsUnsupported || !current)
        co_return;
    const qint64 connection = m_link.connectionID;
    const QPointer<MacHubModel> guard(this);
    PairedOperation<std::optional<MacSTTHints>> fetch = [](HubClient paired, CancelToken cancel) {
        return HubReads::sttHints(paired, cancel);
    };
    std::optional<MacSTTHints> hints;
    std::exception_ptr failure;
    try {
        hints = co_await withPairedClient<std::optional<MacSTTHints>>(*current, false, token, fetch);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || m_link.connectionID != connection || token.isCancelled())
        co_return;
    if (failure) {
        const std::optional<int> status = hubHttpStatus(failure);
        // These statuses, like an empty reply below, set the flag that makes later calls return
        // before asking.
        if (status == 403 || status == 404 || status == 405)
            m_voice.sttHintsUnsupported = true;
        co_return;  // anything else waits for the next spacing
    }
    if (!hints) {
        m_voice.sttHintsUnsupported = true;
        co_return;
    }
    if (hints != m_voice.sttHints)
        setSTTHints(hints);
    // Hints rank lowest among the policy's sources, so they fill an empty policy and never replace
    // one.
    if (!m_voice.policy && hints->autoSendVoice)
        m_voice.policy = hints->autoSendVoice;
}

double MacHubModel::voiceCooldownSeconds() const
{
    const std::optional<double> suggested = hubVoiceCooldownSeconds();
    // A supplied rule gets the raw suggestion, and its answer is used without the limits below.
    if (m_deps.effectiveCooldown)
        return m_deps.effectiveCooldown(suggested);
    constexpr double shortest = 1.5;
    constexpr double longest = 3;
    constexpr double usual = 2.5;
    // Suggestions of 0.5 and 7 become 1.5 and 3, and 2 stays as it is. A missing or non-finite one
    // gives 2.5; the finite test is needed because clamping doesn't remove a NaN.
    return suggested && std::isfinite(*suggested) ? std::clamp(*suggested, shortest, longest) : usual;
}

std::optional<double> MacHubModel::hubVoiceCooldownSeconds() const
{
    if (m_snapshot.state && m_snapshot.state->voice_cooldown_seconds)
        return m_snapshot.state->voice_cooldown_seconds;
    return m_voice.sttHints ? m_voice.sttHints->cooldownSeconds : std::nullopt;
}

std::optional<bool> MacHubModel::autoSendVoice() const
{
    if (m_voice.policy)
        return m_voice.policy;
    if (m_snapshot.state && m_snapshot.state->auto_send_voice)
        return m_snapshot.state->auto_send_voice;
    return m_voice.sttHints ? m_voice.sttHints->autoSendVoice : std::nullopt;
}

void MacHubModel::startVoiceCatalogLoad()
{
    // The task's token goes unused because loadVoiceCatalog takes none: the load it starts has a
    // token of its own.
    auto body = [guard = QPointer<MacHubModel>(this)](CancelToken) { return loadVoiceCatalogQuietly(guard); };
    AsyncTask::start("voice catalog", std::move(body), m_tasks.lifetime.child());
}

void MacHubModel::startSTTHintsRefresh()
{
    auto body = [guard = QPointer<MacHubModel>(this)](CancelToken token) {
        return refreshSTTHintsQuietly(guard, token);
    };
    AsyncTask::start("speech hints", std::move(body), m_tasks.lifetime.child());
}

// Emptying the slot lets the next call start a fresh load. Waiters on the cancelled one hold their
// own copy and still learn its outcome.
void MacHubModel::cancelVoiceLoad()
{
    if (m_voice.load)
        m_voice.load->task.cancel();
    m_voice.load.reset();
}

// The cached name is left in place, so voiceDisplayName can still show it while there is no
// catalog.
void MacHubModel::dropVoiceCatalog()
{
    cancelVoiceLoad();
    setVoiceCatalog(std::nullopt);
    setOwnMachine(std::nullopt);
}

bool MacHubModel::isCurrentClient(const Pairing& pairing) const
{
    const std::optional<HubClient> current = client();
    return current && current->pairing() == pairing;
}

void MacHubModel::setVoiceCatalog(std::optional<MacVoiceCatalog> catalog)
{
    m_voice.catalog = std::move(catalog);
    Q_EMIT voiceCatalogChanged();
}

void MacHubModel::setOwnMachine(std::optional<MachineInfo> machine)
{
    m_voice.ownMachine = std::move(machine);
    Q_EMIT ownMachineChanged();
}

void MacHubModel::setCachedVoiceName(std::optional<QString> name)
{
    m_voice.cachedName = std::move(name);
    Q_EMIT cachedVoiceNameChanged();
}

void MacHubModel::raiseVoiceRevision()
{
    // The increment comes before the signal, which therefore carries the new revision.
    Q_EMIT voiceRevisionChanged(++m_voice.revision);
}
