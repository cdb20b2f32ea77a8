#pragma once

#include "talk/MacTalkHub.h"

#include <QList>

#include <deque>
#include <exception>
#include <memory>

// A talk hub that records the listening reports made to it and answers them on the next turn of
// the event loop: the next calls with the failures queued by failNext, one each, in order, then
// with success. While held, calls wait until release(); calls still waiting when the hub goes end
// with CancellationError. The capture and delivery calls are not served here: they fail with
// HubError::invalidResponse, so a test that reaches one fails loudly.
class FakeTalkHub final : public MacTalkHub {
public:
    struct ListeningCall {
        bool on = false;
        std::optional<SessionCard> answered;
    };

    explicit FakeTalkHub(Pairing pairing);
    ~FakeTalkHub() override;

    Pairing pairing() const override { return m_pairing; }
    QCoro::Task<std::optional<bool>> setListening(bool on, std::optional<SessionCard> answered,
                                                  CancelToken token) override;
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
    QCoro::Task<MacCardAnswerResult> answerCard(HeldCardAnswer answer, std::shared_ptr<MacDeliveryKey> key,
                                                bool receiptsAdvertised, CancelToken token) override;
    QCoro::Task<MacCaptureOutcome> recoverOutcome(std::shared_ptr<MacDeliveryKey> key, bool receiptsAdvertised,
                                                  CancelToken token) override;

    // The calls so far, in the order they were made.
    const QList<ListeningCall>& listening() const;
    // The next call fails with this.
    void failNext(std::exception_ptr failure);
    // Calls wait until release().
    void hold();
    void release();
    // How many calls are waiting to be answered.
    int waiting() const;

private:
    struct State;

    template <typename Result>
    static QCoro::Task<Result> unserved(QString call);
    static QCoro::Task<std::optional<bool>> answer(std::shared_ptr<State> state, std::exception_ptr failure,
                                                   CancelToken token);

    Pairing m_pairing;
    std::shared_ptr<State> m_state;
};
