/*
 * Declares a talk hub backed by a single client held by value. Every request returns a QCoro task
 * whose result the caller awaits, while the pairing is read at once. The object keeps no state per
 * request, so overlapping requests share only the client here.
 */
#pragma once

#include "hub/HubClient.h"
#include "talk/MacTalkHub.h"

// A hub client itself as the talk pipeline's hub: each call is the client's own, unguarded. The
// calls copy the client, so they may outlive this object.
class HubClientTalkHub final : public MacTalkHub {
public:
    // Explicit, so a HubClient is not silently converted where a hub is expected.
    explicit HubClientTalkHub(HubClient client);

    Pairing pairing() const override;
    // The key is shared, not copied, so a caller can keep it and later pass the same one to
    // recoverOutcome.
    QCoro::Task<MacCaptureOutcome> sendUtterance(QByteArray clip, std::shared_ptr<MacDeliveryKey> key,
                                                 bool receiptsAdvertised, std::optional<bool> autoSend,
                                                 std::optional<ThreadRef> hint, CancelToken token) override;
    // Starts from a transcript instead of a clip but gives the same outcome type as sendUtterance,
    // so one handler can serve both.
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
    // Set at construction and given no setter: using another client takes another object.
    HubClient m_client;
};
