/*
 * Adapts the talk hub interface to one HubClient by forwarding each request to the matching group
 * of hub calls: capture, thread, delivery or control. Results and failures come back in the task's
 * own result type, with nothing interpreted or retried here. Arguments arrive by value and are
 * moved on, while the client is passed without a move because later requests need it.
 */
#include "talk/HubClientTalkHub.h"

#include "hub/HubCaptureCalls.h"
#include "hub/HubControlCalls.h"
#include "hub/HubDeliveryCalls.h"
#include "hub/HubThreadCalls.h"

// Each call hands the calls a copy of the client and returns their task; none is a coroutine of
// its own, so nothing refers back to this object once a call is under way.

HubClientTalkHub::HubClientTalkHub(HubClient client) : m_client(std::move(client)) {}

// Answered directly from the held client, with no task to await.
Pairing HubClientTalkHub::pairing() const
{
    return m_client.pairing();
}

QCoro::Task<MacCaptureOutcome> HubClientTalkHub::sendUtterance(QByteArray clip, std::shared_ptr<MacDeliveryKey> key,
                                                               bool receiptsAdvertised, std::optional<bool> autoSend,
                                                               std::optional<ThreadRef> hint, CancelToken token)
{
    // This function's parameters end when it returns, while the task may still be suspended, so
    // the call must own what it is given and not keep references to it. The same holds for the
    // forwards below.
    return HubCaptureCalls::sendUtterance(m_client, std::move(clip), std::move(key), receiptsAdvertised, autoSend,
                                          std::move(hint), std::move(token));
}

QCoro::Task<MacCaptureOutcome> HubClientTalkHub::route(QString transcript, bool uncertain,
                                                       std::optional<QString> language, std::optional<bool> autoSend,
                                                       std::optional<ThreadRef> hint, CancelToken token)
{
    // autoSend and hint stay optionals all the way through, so an unset choice remains distinct
    // from an explicit false.
    return HubCaptureCalls::route(m_client, std::move(transcript), uncertain, std::move(language), autoSend,
                                  std::move(hint), std::move(token));
}

QCoro::Task<MacThreadDictationResult> HubClientTalkHub::dictate(QByteArray clip, ThreadRef target,
                                                                std::optional<QString> language,
                                                                std::shared_ptr<MacDeliveryKey> captureKey,
                                                                CancelToken)
{
    // Moving the shared pointer hands over this function's reference only; a caller that kept its
    // own still holds the same key.
    return HubThreadCalls::dictate(m_client, std::move(clip), std::move(target), std::move(language),
                                   std::move(captureKey));
}

QCoro::Task<MacTellResult> HubClientTalkHub::tell(SessionCard card, QString text, std::optional<QString> address,
                                                  QString via, bool confirmed, std::shared_ptr<MacDeliveryKey> key,
                                                  bool receiptsAdvertised, CancelToken token)
{
    // The confirmed flag is forwarded as given. Nothing here checks whether the card or text
    // needed confirmation, so that decision has to be made before the call.
    return HubDeliveryCalls::tell(m_client, std::move(card), std::move(text), std::move(address), std::move(via),
                                  confirmed, std::move(key), receiptsAdvertised, std::move(token));
}

QCoro::Task<std::optional<bool>> HubClientTalkHub::setListening(bool on, std::optional<SessionCard> answered,
                                                                CancelToken token)
{
    // The optional card is passed on even when empty, leaving the call to tell the two cases
    // apart.
    return HubControlCalls::setListening(m_client, on, std::move(answered), std::move(token));
}

QCoro::Task<MacCardAnswerResult> HubClientTalkHub::answerCard(HeldCardAnswer answer,
                                                              std::shared_ptr<MacDeliveryKey> key,
                                                              bool receiptsAdvertised, CancelToken token)
{
    return HubDeliveryCalls::answerCard(m_client, std::move(answer), std::move(key), receiptsAdvertised,
                                        std::move(token));
}

QCoro::Task<MacCaptureOutcome> HubClientTalkHub::recoverOutcome(std::shared_ptr<MacDeliveryKey> key,
                                                                bool receiptsAdvertised, CancelToken token)
{
    // The key is the only thing sent that identifies the earlier delivery: no clip or transcript
    // goes along, so the caller must have kept the key from that attempt.
    return HubCaptureCalls::recoverOutcome(m_client, std::move(key), receiptsAdvertised, std::move(token));
}
