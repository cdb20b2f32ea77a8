// MacHubModel: pending approvals and secret requests, and the hub's voiceprint.
#include "live/MacHubModel.h"

#include "hub/HubControlCalls.h"
#include "hub/JsonReader.h"
#include "live/detail/ModelReads.h"
#include "platform/StringTable.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

const QString ApprovalsPath = u"/v1/approvals"_s;
const QString SecretRequestsPath = u"/v1/secret-requests"_s;
const QString VoiceprintPath = u"/v1/voiceprint"_s;

bool isRefusedPath(std::exception_ptr error)
{
    const std::optional<int> status = hubHttpStatus(error);
    return status == 403 || status == 404;
}

// A reply that does not have the list's shape counts as an empty list.
QList<double> expiriesOf(const QString& path, const QByteArray& reply)
{
    try {
        return path == ApprovalsPath ? MacPendingRequests::approvalExpiries(reply)
                                     : MacPendingRequests::secretExpiries(reply);
    } catch (const DecodeError&) {
        return {};
    }
}

}  // namespace

void MacHubModel::refreshPending()
{
    const std::optional<HubClient> current = client();
    if (!current)
        return;
    const qint64 generation = ++m_events.pendingGeneration;
    if (m_events.pendingTask)
        m_events.pendingTask->cancel();
    auto body = [guard = QPointer<MacHubModel>(this), client = *current, generation](CancelToken token) {
        return loadPendingOf(guard, client, generation, token);
    };
    m_events.pendingTask = AsyncTask::start("pending requests", std::move(body), m_tasks.lifetime.child());
}

QCoro::Task<> MacHubModel::loadPendingOf(QPointer<MacHubModel> model, HubClient client, qint64 generation,
                                         CancelToken token)
{
    if (model)
        co_await model->loadPending(std::move(client), generation, std::move(token));
}

QCoro::Task<> MacHubModel::loadPending(HubClient client, qint64 generation, CancelToken token)
{
    const QPointer<MacHubModel> guard(this);
    for (const QString& path : std::array{ApprovalsPath, SecretRequestsPath}) {
        if (!guard)
            co_return;
        if (m_events.missingCounts.contains(path))
            continue;  // its list keeps its value
        PairedOperation<QByteArray> fetch = [path](HubClient paired, CancelToken cancel) {
            return ModelReads::fetchRaw(paired, path, cancel);
        };
        QList<double> expiries;
        std::exception_ptr failure;
        try {
            const QByteArray reply = co_await withPairedClient<QByteArray>(client, false, token, fetch);
            expiries = expiriesOf(path, reply);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard)
            co_return;
        if (failure && isRefusedPath(failure)) {
            if (m_events.pendingGeneration != generation)
                co_return;
            m_events.missingCounts.insert(path);
        }
        if (m_events.pendingGeneration != generation || token.isCancelled())
            co_return;
        MacPendingRequests pending = m_events.pending;
        QList<double>& list = path == ApprovalsPath ? pending.approvals : pending.secrets;
        if (list != expiries) {
            list = std::move(expiries);
            setPending(std::move(pending));
        }
    }
}

void MacHubModel::clearPendingRequests()
{
    if (m_events.pending != MacPendingRequests{})
        setPending({});
}

void MacHubModel::dropPendingRequests()
{
    ++m_events.pendingGeneration;
    if (m_events.pendingTask)
        m_events.pendingTask->cancel();
    m_events.pendingTask.reset();
    clearPendingRequests();
}

QCoro::Task<bool> MacHubModel::readVoiceprint(HubClient client, CancelToken token)
{
    const qint64 ticket = m_voiceprint.order.take();
    const QPointer<MacHubModel> guard(this);
    PairedOperation<VoiceprintStatus> fetch = [](HubClient paired, CancelToken cancel) {
        return ModelReads::fetchVoiceprintStatus(paired, VoiceprintPath, cancel);
    };
    const VoiceprintStatus status = co_await withPairedClient<VoiceprintStatus>(client, false, token, fetch);
    if (!guard)
        throw CancellationError();
    if (m_voiceprint.order.accept(ticket))
        setVoiceprintEnrolled(status.enrolled);
    co_return m_voiceprint.enrolled;
}

QCoro::Task<> MacHubModel::refreshVoiceprint(CancelToken token)
{
    const std::optional<HubClient> current = client();
    if (m_voiceprint.unsupported || !current)
        co_return;
    const QPointer<MacHubModel> guard(this);
    std::exception_ptr failure;
    try {
        co_await readVoiceprint(*current, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !guard || !isRefusedPath(failure) || token.isCancelled())
        co_return;
    if (m_pairing.pairing == current->pairing()) {
        setVoiceprintEnrolled(false);
        m_voiceprint.unsupported = true;
    }
}

QCoro::Task<> MacHubModel::deleteVoiceprint(Pairing pairing)
{
    const std::optional<HubClient> current = client();
    if (!m_voiceprint.enrolled || m_voiceprint.deleting || m_voiceprint.needsReadback || !m_link.reachable ||
        !current || current->pairing() != pairing)
        co_return;
    setVoiceprintNeedsReadback(true);
    const qint64 ticket = m_voiceprint.order.take();
    setDeletingVoiceprint(true);
    const QPointer<MacHubModel> guard(this);
    PairedOperation<void> remove = [](HubClient paired, CancelToken cancel) {
        return HubControlCalls::deleteVoiceprint(paired, cancel);
    };
    std::exception_ptr failure;
    try {
        co_await withPairedClient<void>(*current, false, CancelToken(), remove);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (!failure) {
        if (isCurrentClient(pairing)) {
            if (m_voiceprint.order.accept(ticket))
                setVoiceprintEnrolled(false);
            setVoiceprintNeedsReadback(false);
            setVoiceprintNotice(std::nullopt);
        }
        setDeletingVoiceprint(false);
        co_return;
    }
    if (!isCurrentClient(pairing)) {
        setDeletingVoiceprint(false);
        co_return;
    }
    if (isRetryableHubError(failure)) {
        co_await readBackDeletion(*current, pairing);  // the outcome on the hub is unknown
        co_return;
    }
    setVoiceprintNeedsReadback(false);
    setDeletingVoiceprint(false);
    std::rethrow_exception(failure);
}

QCoro::Task<> MacHubModel::readBackDeletion(HubClient client, Pairing pairing)
{
    const QPointer<MacHubModel> guard(this);
    std::optional<bool> enrolled;
    try {
        enrolled = co_await readVoiceprint(client);
    } catch (...) {
        // Nothing was read; the enrolment stays unconfirmed.
    }
    if (!guard)
        co_return;
    if (isCurrentClient(pairing)) {
        if (!enrolled) {
            setVoiceprintNotice(confirmFailureText(false));
        } else {
            setVoiceprintNeedsReadback(false);
            setVoiceprintNotice(*enrolled ? confirmFailureText(true)
                                          : localized("No voice enrolment on the hub.", "MacTalkDelivery"));
        }
    }
    setDeletingVoiceprint(false);
}

void MacHubModel::clearVoiceprintNotice()
{
    setVoiceprintNotice(std::nullopt);
}

void MacHubModel::resetVoiceprint()
{
    setVoiceprintEnrolled(false);
    setVoiceprintNeedsReadback(false);
    clearVoiceprintNotice();
    m_voiceprint.unsupported = false;
}

void MacHubModel::setPending(MacPendingRequests pending)
{
    m_events.pending = std::move(pending);
    Q_EMIT pendingChanged();
}

void MacHubModel::setVoiceprintEnrolled(bool enrolled)
{
    m_voiceprint.enrolled = enrolled;
    Q_EMIT voiceprintEnrolledChanged(enrolled);
}

void MacHubModel::setVoiceprintNeedsReadback(bool needed)
{
    m_voiceprint.needsReadback = needed;
    Q_EMIT voiceprintNeedsReadbackChanged(needed);
}

void MacHubModel::setDeletingVoiceprint(bool deleting)
{
    m_voiceprint.deleting = deleting;
    Q_EMIT deletingVoiceprintChanged(deleting);
}

void MacHubModel::setVoiceprintNotice(std::optional<QString> notice)
{
    m_voiceprint.notice = std::move(notice);
    Q_EMIT voiceprintNoticeChanged();
}
