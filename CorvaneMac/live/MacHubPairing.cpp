// MacHubModel: pairing, confirming, forgetting and rejecting a pairing, and the writes to the
// stored pairing.
#include "live/MacHubModel.h"

#include "hub/HubError.h"
#include "hub/HubReads.h"
#include "hub/PairingError.h"
#include "live/EventStream.h"
#include "platform/Sleeper.h"

using namespace Qt::StringLiterals;

namespace {

const QString StatePath = u"/v1/state"_s;

// How long a stream that the hub refused waits before it connects again when the hub still
// accepts the token: its longest back-off.
constexpr Sleeper::Seconds RefusedStreamWait{EventStream::backoffSeconds.back()};

bool refusesToken(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const HubError& failure) {
        return failure.kind() == HubError::Kind::unauthorized;
    } catch (...) {
    }
    return false;
}

}  // namespace

QCoro::Task<> MacHubModel::pair(Pairing pairing, CancelToken token)
{
    if (!isAllowedHubURL(pairing.baseURL()))
        throw PairingError(PairingError::Kind::httpsRequired);
    const qint64 request = ++m_pairing.request;
    const QPointer<MacHubModel> guard(this);
    const HubClient testClient(pairing, std::nullopt, m_deps.requestSession);
    const HubState fetched = co_await HubReads::fetchState(testClient, StatePath, token);
    if (!isLatestPairingRequest(guard, request) || token.isCancelled())
        throw CancellationError();
    // A lambda that owns captures must not stand in a co_await expression (GCC 12 destroys it twice).
    const std::function<QCoro::Task<>()> save = [store = m_deps.store.save, pairing] { return store(pairing); };
    co_await writeStoredPairing(save);
    // A later pair or forget writes after this one, so the store ends as the latest request left
    // it; only that request may adopt its pairing. A cancellation now comes too late to undo the
    // write, so the pairing is adopted to match what is stored.
    if (!isLatestPairingRequest(guard, request))
        throw CancellationError();
    forgetVoiceName();
    setHasUnloadedPairing(false);
    const std::optional<QUrl> currentURL =
        m_pairing.pairing ? std::optional<QUrl>(m_pairing.pairing->baseURL()) : std::nullopt;
    if (currentURL != pairing.baseURL())
        forgetSelectedMacSpeaker();
    disconnect();
    m_voice.policy.reset();
    setPairingToConfirm(std::nullopt);
    setRejectedPairing(std::nullopt);
    setPairing(pairing);
    setReachable(true);
    applyState(fetched);
    connect();
}

void MacHubModel::confirmPairing(const Pairing& pairing)
{
    if (m_pairing.pairing || m_pairing.toConfirm != pairing)
        return;
    setPairingToConfirm(std::nullopt);
    setPairing(pairing);
    connect();
}

QCoro::Task<> MacHubModel::forgetPairing(std::optional<Pairing> pairing)
{
    if (currentOrAwaitingPairing() != pairing)
        throw CancellationError();
    const qint64 request = ++m_pairing.request;
    const QPointer<MacHubModel> guard(this);
    co_await writeStoredPairing(m_deps.store.clear);
    if (!guard)
        co_return;
    // A pair that began meanwhile writes after the erase; once it has adopted its pairing, the
    // forget has nothing left to do.
    if (!isLatestPairingRequest(guard, request) && currentOrAwaitingPairing() != pairing)
        throw CancellationError();
    forgetVoiceName();
    setHasUnloadedPairing(false);
    disconnect();
    m_voice.policy.reset();
    setRejectedPairing(std::nullopt);
    setPairing(std::nullopt);
    setPairingToConfirm(std::nullopt);
    forgetSelectedMacSpeaker();
}

const std::optional<Pairing>& MacHubModel::currentOrAwaitingPairing() const
{
    return m_pairing.pairing ? m_pairing.pairing : m_pairing.toConfirm;
}

bool MacHubModel::isLatestPairingRequest(const QPointer<MacHubModel>& model, qint64 request)
{
    return model && model->m_pairing.request == request;
}

void MacHubModel::rejectPairing(const Pairing& pairing)
{
    if (m_pairing.pairing != pairing || m_pairing.rejected == pairing)
        return;
    if (m_tasks.rejectionCheck && !m_tasks.rejectionCheck->isFinished())
        return;  // the check in flight decides for this refusal too
    auto body = [guard = QPointer<MacHubModel>(this), pairing, connection = m_link.connectionID](CancelToken token) {
        return checkRejection(guard, pairing, connection, token);
    };
    m_tasks.rejectionCheck = AsyncTask::start("pairing rejection check", std::move(body), m_tasks.lifetime.child());
}

QCoro::Task<> MacHubModel::checkRejection(QPointer<MacHubModel> model, Pairing pairing, qint64 connection,
                                          CancelToken token)
{
    if (!model || token.isCancelled())
        co_return;
    std::exception_ptr failure;
    try {
        const HubClient client(pairing, std::nullopt, model->m_deps.requestSession);
        co_await HubReads::fetchState(client, StatePath, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!model || token.isCancelled() || model->m_pairing.pairing != pairing || model->m_pairing.rejected == pairing)
        co_return;
    if (refusesToken(failure)) {
        model->applyRejection(pairing);
        co_return;
    }
    // The hub still takes the token: the refusal was one failed call. A stream it refused has
    // ended, so it connects again after a wait, from where it was.
    if (model->m_link.connectionID != connection || !model->m_link.streamRefused)
        co_return;
    Sleeper* sleeper = model->m_deps.sleeper;
    co_await sleeper->sleep(RefusedStreamWait, token);
    if (model && !token.isCancelled() && model->m_link.connectionID == connection)
        model->restartEventStream();
}

void MacHubModel::applyRejection(const Pairing& pairing)
{
    setRejectedPairing(pairing);
    disconnect();
    auto body = [guard = QPointer<MacHubModel>(this), connection = m_link.connectionID](CancelToken token) {
        return eraseRejectedPairing(guard, connection, token);
    };
    AsyncTask::start("erase rejected pairing", std::move(body), m_tasks.lifetime.child());
}

QCoro::Task<> MacHubModel::eraseRejectedPairing(QPointer<MacHubModel> model, qint64 connection, CancelToken token)
{
    // Once the model is gone, so may be the store it was given.
    if (!model || token.isCancelled())
        co_return;
    const QString rejected = HubError::unauthorized().localizedDescription();
    std::optional<QString> clearingError;
    try {
        co_await model->writeStoredPairing(model->m_deps.store.clear);
    } catch (...) {
        clearingError = failureDescription(std::current_exception());
    }
    // A pairing adopted meanwhile has its own error to show.
    if (!model || token.isCancelled() || model->m_link.connectionID != connection)
        co_return;
    model->setError(clearingError ? rejected + u' ' + *clearingError : rejected);
}

void MacHubModel::restartEventStream()
{
    const std::optional<HubClient> current = client();
    if (!current || !m_tasks.stream)
        return;
    m_link.streamRefused = false;
    startEventStream(*current, m_link.connectionID, m_tasks.stream->cursor());
}

QCoro::Task<> MacHubModel::writeStoredPairing(std::function<QCoro::Task<>()> write)
{
    const auto failure = std::make_shared<std::exception_ptr>();
    auto body = [previous = m_tasks.lastStoreWrite, write = std::move(write), failure](CancelToken token) {
        return runStoreWrite(previous, write, failure, token);
    };
    const AsyncTask task = AsyncTask::start("pairing store write", std::move(body), m_tasks.lifetime.child());
    m_tasks.lastStoreWrite = task;
    co_await task.whenFinished();
    if (*failure)
        std::rethrow_exception(*failure);
}

QCoro::Task<> MacHubModel::runStoreWrite(AsyncTask previous, std::function<QCoro::Task<>()> write,
                                         std::shared_ptr<std::exception_ptr> failure, CancelToken token)
{
    co_await previous.whenFinished();
    try {
        // Once the model is gone, so may be the store it was given.
        token.throwIfCancelled();
        co_await write();
    } catch (...) {
        *failure = std::current_exception();
    }
}
