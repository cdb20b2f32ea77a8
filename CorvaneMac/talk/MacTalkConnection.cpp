/*
 * Carries the talk calls to the hub by running each one through the hub model's guard for a paired
 * client. Each call copies its arguments into a lambda and gives it to guarded, which waits on the
 * model and runs the lambda with the client and token that the model hands back. The calls differ
 * mainly in whether an answer that arrives after a cancel is kept: it is for the three that carry
 * or route a capture, and dropped for the others. The connection keeps one client from
 * construction on, so its pairing stays that of this client.
 */
#include "talk/MacTalkConnection.h"

#include "live/MacHubModel.h"
#include "talk/HubClientTalkHub.h"

#include <utility>

namespace {

// Whether a cancelled task still gets the answer the hub gave.
constexpr bool KeepResult = true;
constexpr bool DropResult = false;

// Runs the call through the hub model's guard. A free coroutine, so it refers to nothing of the
// connection that started it.
template<typename T>
QCoro::Task<T> guarded(QPointer<MacHubModel> hub, HubClient client, bool keepResultIfCancelled, CancelToken token,
                       std::function<QCoro::Task<T>(HubClientTalkHub, CancelToken)> call)
{
    // The model may be gone by the time the coroutine runs. The caller then gets an exception, as
    // for a cancelled call, not an empty result.
    if (!hub)
        throw CancellationError();
    // The lambda holds its own copy of the call, so the model may run it without reaching back
    // into this frame.
    const PairedOperation<T> operation = [call](HubClient guardedClient, CancelToken guardedToken) {
        return call(HubClientTalkHub(std::move(guardedClient)), std::move(guardedToken));
    };
    // Awaited here instead of handing the inner task back, because operation lives in this
    // coroutine's frame and must last until the call has ended.
    co_return co_await hub->withPairedClient<T>(std::move(client), keepResultIfCancelled, std::move(token), operation);
}

}  // namespace

// The model is only pointed to, not owned, so guarded tests the pointer before it uses it.
MacTalkConnection::MacTalkConnection(MacHubModel& hub, HubClient client) : m_hub(&hub), m_client(std::move(client)) {}

Pairing MacTalkConnection::pairing() const
{
    return m_client.pairing();
}

QCoro::Task<MacCaptureOutcome> MacTalkConnection::sendUtterance(QByteArray clip, std::shared_ptr<MacDeliveryKey> key,
                                                                bool receiptsAdvertised, std::optional<bool> autoSend,
                                                                std::optional<ThreadRef> hint, CancelToken token)
{
    // The answer is kept after a cancel, because the hub may have settled a question by then and
    // applyCaptureOutcome has to report that. The copies made by [=] matter as well: the call can
    // run after this function has returned.
    return guarded<MacCaptureOutcome>(
        m_hub, m_client, KeepResult, std::move(token), [=](HubClientTalkHub client, CancelToken guardedToken) {
            return client.sendUtterance(clip, key, receiptsAdvertised, autoSend, hint, std::move(guardedToken));
        });
}

QCoro::Task<MacCaptureOutcome> MacTalkConnection::route(QString transcript, bool uncertain,
                                                        std::optional<QString> language, std::optional<bool> autoSend,
                                                        std::optional<ThreadRef> hint, CancelToken token)
{
    // Kept for the same reason as an uploaded clip: routed text may also have answered a question
    // before the cancel arrived.
    return guarded<MacCaptureOutcome>(
        m_hub, m_client, KeepResult, std::move(token), [=](HubClientTalkHub client, CancelToken guardedToken) {
            return client.route(transcript, uncertain, language, autoSend, hint, std::move(guardedToken));
        });
}

QCoro::Task<MacThreadDictationResult> MacTalkConnection::dictate(QByteArray clip, ThreadRef target,
                                                                 std::optional<QString> language,
                                                                 std::shared_ptr<MacDeliveryKey> captureKey,
                                                                 CancelToken token)
{
    // A clip dictated to a thread follows the rule of the other captures: a cancel does not
    // discard what the hub answered.
    return guarded<MacThreadDictationResult>(
        m_hub, m_client, KeepResult, std::move(token), [=](HubClientTalkHub client, CancelToken guardedToken) {
            return client.dictate(clip, target, language, captureKey, std::move(guardedToken));
        });
}

QCoro::Task<MacTellResult> MacTalkConnection::tell(SessionCard card, QString text, std::optional<QString> address,
                                                   QString via, bool confirmed, std::shared_ptr<MacDeliveryKey> key,
                                                   bool receiptsAdvertised, CancelToken token)
{
    // A late answer is not needed here, since deliverReviewed ignores the result of a cancelled
    // tell.
    return guarded<MacTellResult>(
        m_hub, m_client, DropResult, std::move(token), [=](HubClientTalkHub client, CancelToken guardedToken) {
            return client.tell(card, text, address, via, confirmed, key, receiptsAdvertised, std::move(guardedToken));
        });
}

QCoro::Task<std::optional<bool>> MacTalkConnection::setListening(bool on, std::optional<SessionCard> answered,
                                                                 CancelToken token)
{
    // The answer is itself optional, so an empty value is a normal result and differs from a
    // failure, which is thrown.
    return guarded<std::optional<bool>>(
        m_hub, m_client, DropResult, std::move(token), [=](HubClientTalkHub client, CancelToken guardedToken) {
            return client.setListening(on, answered, std::move(guardedToken));
        });
}

QCoro::Task<MacCardAnswerResult> MacTalkConnection::answerCard(HeldCardAnswer answer,
                                                               std::shared_ptr<MacDeliveryKey> key,
                                                               bool receiptsAdvertised, CancelToken token)
{
    // The key and the receipts flag go along as with tell, and an answer that comes after a cancel
    // is dropped in the same way.
    return guarded<MacCardAnswerResult>(
        m_hub, m_client, DropResult, std::move(token), [=](HubClientTalkHub client, CancelToken guardedToken) {
            return client.answerCard(answer, key, receiptsAdvertised, std::move(guardedToken));
        });
}

QCoro::Task<MacCaptureOutcome> MacTalkConnection::recoverOutcome(std::shared_ptr<MacDeliveryKey> key,
                                                                 bool receiptsAdvertised, CancelToken token)
{
    // Dropping fits the recovery: lookUpCancelledOutcome reports nothing once its own token is
    // cancelled. That token belongs to the lookup, not to the capture the user cancelled earlier.
    return guarded<MacCaptureOutcome>(
        m_hub, m_client, DropResult, std::move(token), [=](HubClientTalkHub client, CancelToken guardedToken) {
            return client.recoverOutcome(key, receiptsAdvertised, std::move(guardedToken));
        });
}
