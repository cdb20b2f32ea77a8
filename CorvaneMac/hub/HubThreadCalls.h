#pragma once

#include "hub/HubClient.h"
#include "hub/MacStartedThread.h"
#include "hub/MacThreadDictationResult.h"
#include "hub/SessionCard.h"
#include "hub/ThreadRef.h"
#include "platform/CancelToken.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class MacDeliveryKey;

// The talk-layer calls of the threads model: starting a new agent thread (a delivery, sent once
// with a key and recovered through its receipt), and uploading a dictation recorded in a thread.
class HubThreadCalls final {
public:
    // POST "/v1/threads" with the body as given (keys sorted) and the key as Idempotency-Key. A
    // start that may have reached the hub but is not proven ends in MacStartError uncertain; a lost
    // reply is looked up by its key (when receipts are advertised). Cancellation is tested once the
    // reply is in, and before a recovery. Throws as startedThread does, and the builder's errors.
    static QCoro::Task<MacStartedThread> startThread(HubClient client, QJsonObject body,
                                                     std::shared_ptr<MacDeliveryKey> key, bool receiptsAdvertised,
                                                     CancelToken token);
    // What a start reply proves: the thread of a direct reply, or of this start's receipt. Throws
    // HubError (unauthorized; http for other refusals), MacStartError (staleCatalog,
    // confirmationRequired, uncertain) and MacTalkRefusal (refusal codes, refused receipts).
    static MacStartedThread startedThread(const QByteArray& body, int status, const MacDeliveryKey& key);

    // POST "/v1/thread/dictate" with the clip, the thread (and language) as query and the capture
    // key in "X-Corvane-Capture". Only a 200 reply for the same thread is a result, its transcript
    // cleaned and its risk worked out again here. Throws HubError (unauthorized; badResponse for a
    // reply about another thread or an unknown verification; http 403 "rejected_speaker"; http
    // with the hub's code; speechRecognitionUnavailable), the DecodeError of a malformed 200 reply
    // and the reader's failures unchanged. Never tests cancellation; leaves the key's flags alone.
    static QCoro::Task<MacThreadDictationResult> dictate(HubClient client, QByteArray clip, ThreadRef target,
                                                         std::optional<QString> language,
                                                         std::shared_ptr<MacDeliveryKey> captureKey);
};
