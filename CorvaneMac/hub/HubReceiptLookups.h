#pragma once

#include "hub/HeldCardAnswer.h"
#include "hub/HubClient.h"
#include "hub/MacStartedThread.h"
#include "hub/MacTalkResults.h"
#include "hub/SessionCard.h"
#include "platform/CancelToken.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class MacDeliveryKey;

// Learning what became of a delivery whose reply was lost: its receipt fetched by the delivery
// key (GET "/v1/delivery-receipts/<key>", at most once per key, whichever path asks first), or,
// for a card answer, the card itself. Lost lookups never become errors: a transport failure, an
// unreadable reply, another status, a receipt of another key or a second lookup give none. Only
// a cancelled token (tested once the reply is in), a receipt's refusal, a request the builder
// refuses and a 401 (MacPairingRejectedDuringRecovery) are thrown. All on the short session.
class HubReceiptLookups final {
public:
    // An utterance upload's outcome, judged without expected card or option.
    static QCoro::Task<std::optional<MacCaptureOutcome>> lookUpCaptureReceipt(HubClient client,
                                                                              std::shared_ptr<MacDeliveryKey> key,
                                                                              CancelToken token);
    // Whether the receipt shows this held answer settled.
    static QCoro::Task<bool> lookUpCardAnswerReceipt(HubClient client, std::shared_ptr<MacDeliveryKey> key,
                                                     HeldCardAnswer answer, CancelToken token);
    // A tell's result for this recipient.
    static QCoro::Task<std::optional<MacTellResult>> lookUpTellReceipt(HubClient client,
                                                                       std::shared_ptr<MacDeliveryKey> key,
                                                                       SessionCard recipient, CancelToken token);
    // The started thread; without receipts advertised none, and the key is left unused.
    static QCoro::Task<std::optional<MacStartedThread>> lookUpStartReceipt(HubClient client,
                                                                           std::shared_ptr<MacDeliveryKey> key,
                                                                           bool receiptsAdvertised, CancelToken token);

    // What the card at `cardPath` ("/v1/cards/<id>") shows of the answer: settled (this answer,
    // unconfirmed), pending (still open for this same question and option), closed, or unknown
    // (also for a lost or unreadable reply). Never `answered`.
    static QCoro::Task<MacCardAnswerResult> checkCardSettlement(HubClient client, HeldCardAnswer answer,
                                                                QString cardPath, CancelToken token);
};
