#pragma once

#include "hub/HubClient.h"
#include "talk/MacTalkHub.h"

#include <QPointer>

class MacHubModel;

// The talk pipeline's hub for one pairing: the hub model and the client that was current when the
// connection was made. Every call is that client's own call run through the hub model's
// pairing-guarded runner: nothing is sent once the user re-paired or unpaired (or the model is
// gone), an answer that arrives after the connection was replaced is dropped, and a refused token
// makes the model forget the pairing. A cancelled task ends the call with CancellationError,
// except that a capture upload, a routing and a dictation that the hub answered still return
// their answer. Holds no mutable state; main thread only.
class MacTalkConnection final : public MacTalkHub {
public:
    MacTalkConnection(MacHubModel& hub, HubClient client);

    // The client's pairing, whatever the hub model holds now.
    Pairing pairing() const override;
    MacHubModel* hub() const { return m_hub; }
    const HubClient& client() const { return m_client; }

    QCoro::Task<MacCaptureOutcome> sendUtterance(QByteArray clip, std::shared_ptr<MacDeliveryKey> key,
                                                 bool receiptsAdvertised, std::optional<bool> autoSend,
                                                 std::optional<ThreadRef> hint, CancelToken token) override;
    QCoro::Task<MacCaptureOutcome> route(QString transcript, bool uncertain, std::optional<QString> language,
                                         std::optional<bool> autoSend, std::optional<ThreadRef> hint,
                                         CancelToken token) override;
    QCoro::Task<MacThreadDictationResult> dictate(QByteArray clip, ThreadRef target, std::optional<QString> language,
                                                  std::shared_ptr<MacDeliveryKey> captureKey,
                                                  CancelToken token) override;
    QCoro::Task<MacTellResult> tell(SessionCard card, QString text, std::optional<QString> address, QString via,
                                    bool confirmed, std::shared_ptr<MacDeliveryKey> key, bool receiptsAdvertised,
                                    CancelToken token) override;
    QCoro::Task<std::optional<bool>> setListening(bool on, std::optional<SessionCard> answered,
                                                  CancelToken token) override;
    QCoro::Task<MacCardAnswerResult> answerCard(HeldCardAnswer answer, std::shared_ptr<MacDeliveryKey> key,
                                                bool receiptsAdvertised, CancelToken token) override;
    QCoro::Task<MacCaptureOutcome> recoverOutcome(std::shared_ptr<MacDeliveryKey> key, bool receiptsAdvertised,
                                                  CancelToken token) override;

private:
    QPointer<MacHubModel> m_hub;
    HubClient m_client;
};
