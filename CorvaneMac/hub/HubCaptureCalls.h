#pragma once

#include "hub/BoundedReader.h"
#include "hub/HubClient.h"
#include "hub/MacTalkResults.h"
#include "hub/Suggestion.h"
#include "hub/ThreadRef.h"
#include "platform/CancelToken.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <variant>

class MacDeliveryKey;

// How a finished capture reaches the hub's router: the clip uploaded for the hub to transcribe
// (a delivery, with a key and receipts), or the local transcript routed as text (a question).
// Both give a MacCaptureOutcome; `unknown` whenever the reply proves nothing.
class HubCaptureCalls final {
public:
    // POST "/v1/utterance" with the clip, the key as Idempotency-Key and the hint as query. Tests
    // the token before sending (nothing leaves, the key stays unmarked), then marks the upload
    // started. Refusals throw (HubError unauthorized, speechRecognitionUnavailable or http;
    // MacTalkRefusal); an unreadable reply is `unknown`; a lost one is recovered through the
    // receipt (recoverOutcome) unless the token was cancelled meanwhile.
    static QCoro::Task<MacCaptureOutcome> sendUtterance(HubClient client, QByteArray clip,
                                                        std::shared_ptr<MacDeliveryKey> key, bool receiptsAdvertised,
                                                        std::optional<bool> autoSend, std::optional<ThreadRef> hint,
                                                        CancelToken token);
    // What an utterance reply proves before its verdict is read: an outcome, or the routed
    // suggestion that still goes through the playback check or the completion. A suggestion comes
    // only from a first-hand 200 reply (this key's receipt with "replayed": false, or neither
    // receipt nor replay flag on a hub without receipts). Throws the reply's refusals.
    static std::variant<MacCaptureOutcome, Suggestion> judgedUtteranceReply(const BoundedReply& reply,
                                                                          const MacDeliveryKey& key,
                                                                          bool receiptsAdvertised);
    // POST "/v1/route" with the cleaned, trimmed transcript; a blank one is `unknown` unsent.
    // Throws HubError (unauthorized, http with the hub's code, or the reader's badResponse),
    // MacVoiceRouteError for a 409 "verification_required", and transport failures unchanged.
    static QCoro::Task<MacCaptureOutcome> route(HubClient client, QString transcript, bool uncertain,
                                                std::optional<QString> language, std::optional<bool> autoSend,
                                                std::optional<ThreadRef> hint, CancelToken token);
    // The capture outcome of a lost or cancelled upload: `unknown` unsent without receipts
    // advertised, else what the key's receipt shows (`unknown` without one).
    static QCoro::Task<MacCaptureOutcome> recoverOutcome(HubClient client, std::shared_ptr<MacDeliveryKey> key,
                                                         bool receiptsAdvertised, CancelToken token);

    // Completes a routed suggestion before review: none for a verdict this side does not know
    // (unless the speaker was rejected) or a card answer without a valid card and option; a
    // routable verdict without the hub's auto-send flag, while the policy is known, is held for
    // review; a risky card retry gets its held answer from the card (none when that fails, 401:
    // MacPairingRejectedDuringRecovery). A cancelled token throws at the end.
    static QCoro::Task<std::optional<Suggestion>> prepareSuggestion(HubClient client, Suggestion suggestion,
                                                                    std::optional<bool> autoSend, CancelToken token);
};
