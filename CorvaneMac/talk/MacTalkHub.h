#pragma once

#include "hub/HeldCardAnswer.h"
#include "hub/MacDeliveryKey.h"
#include "hub/MacTalkResults.h"
#include "hub/MacThreadDictationResult.h"
#include "hub/Pairing.h"
#include "hub/SessionCard.h"
#include "hub/ThreadRef.h"
#include "platform/CancelToken.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The hub as the talk pipeline reaches it: every call goes to pairing(). Its two forms are a
// plain client (HubClientTalkHub) and the pairing-guarded MacTalkConnection the application gives
// the talk controller. Calls are made on the main thread; each takes the task's token, and a
// delivery key is shared by everything that handles one attempt.
class MacTalkHub {
public:
    virtual ~MacTalkHub() = default;

    virtual Pairing pairing() const = 0;

    // Uploads a capture's clip (HubCaptureCalls::sendUtterance).
    virtual QCoro::Task<MacCaptureOutcome> sendUtterance(QByteArray clip, std::shared_ptr<MacDeliveryKey> key,
                                                         bool receiptsAdvertised, std::optional<bool> autoSend,
                                                         std::optional<ThreadRef> hint, CancelToken token) = 0;
    // Routes a capture's local transcript (HubCaptureCalls::route).
    virtual QCoro::Task<MacCaptureOutcome> route(QString transcript, bool uncertain, std::optional<QString> language,
                                                 std::optional<bool> autoSend, std::optional<ThreadRef> hint,
                                                 CancelToken token) = 0;
    // Uploads a thread dictation (HubThreadCalls::dictate). The threads model calls it on a
    // MacTalkConnection directly; the talk controller never does.
    virtual QCoro::Task<MacThreadDictationResult> dictate(QByteArray clip, ThreadRef target,
                                                          std::optional<QString> language,
                                                          std::shared_ptr<MacDeliveryKey> captureKey,
                                                          CancelToken token) = 0;
    // Delivers reviewed text to one thread (HubDeliveryCalls::tell).
    virtual QCoro::Task<MacTellResult> tell(SessionCard card, QString text, std::optional<QString> address,
                                            QString via, bool confirmed, std::shared_ptr<MacDeliveryKey> key,
                                            bool receiptsAdvertised, CancelToken token) = 0;
    // The listening beat (HubControlCalls::setListening): the state the hub acknowledged, if stated.
    virtual QCoro::Task<std::optional<bool>> setListening(bool on, std::optional<SessionCard> answered,
                                                          CancelToken token) = 0;
    // Answers a held agent question (HubDeliveryCalls::answerCard).
    virtual QCoro::Task<MacCardAnswerResult> answerCard(HeldCardAnswer answer, std::shared_ptr<MacDeliveryKey> key,
                                                        bool receiptsAdvertised, CancelToken token) = 0;
    // The outcome of an upload whose reply was lost or cancelled (HubCaptureCalls::recoverOutcome).
    virtual QCoro::Task<MacCaptureOutcome> recoverOutcome(std::shared_ptr<MacDeliveryKey> key, bool receiptsAdvertised,
                                                          CancelToken token) = 0;
};
