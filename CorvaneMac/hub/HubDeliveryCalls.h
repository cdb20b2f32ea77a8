#pragma once

#include "hub/BoundedReader.h"
#include "hub/HeldCardAnswer.h"
#include "hub/HubClient.h"
#include "hub/MacTalkResults.h"
#include "hub/SessionCard.h"
#include "platform/CancelToken.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class MacDeliveryKey;

// The two deliveries of reviewed talk: a message to one agent thread, and the answer to an agent
// question held for confirmation. Both carry the delivery key as Idempotency-Key; a delivery
// counts as done only when the reply (or, after a lost reply, the receipt or the card) proves it.
// Cancellation is tested once the reply is in, and before a recovery.
class HubDeliveryCalls final {
public:
    // POST "/v1/tell". The text is cleaned (line by line, CR LF made LF, for via "text"; whole
    // otherwise) but not trimmed. Refused unsent: a blank text (HubError http 400, empty message)
    // and an unconfirmed text that looks like a shell command (HubError confirmationRequired).
    // An unreadable reply is `unconfirmed`; a lost one is looked up by its key when receipts are
    // advertised (`unconfirmed` when nothing is found); a reply is judged by tellOutcome.
    static QCoro::Task<MacTellResult> tell(HubClient client, SessionCard recipient, QString text,
                                           std::optional<QString> address, QString via, bool confirmed,
                                           std::shared_ptr<MacDeliveryKey> key, bool receiptsAdvertised,
                                           CancelToken token);
    // POST "/v1/cards/<id>/answer" with the option, the held answer's request id and "confirmed":
    // the same answer sent again is the same request to the hub, whatever its key. Refused
    // unsent (HubError badResponse): an answer held under another pairing, past its deadline, or
    // with an invalid card id. `answered` only when the reply (with its receipt, when receipts are
    // advertised or one came) or the looked-up receipt proves it; otherwise the card is read.
    static QCoro::Task<MacCardAnswerResult> answerCard(HubClient client, HeldCardAnswer answer,
                                                       std::shared_ptr<MacDeliveryKey> key, bool receiptsAdvertised,
                                                       CancelToken token);
    // Whether a card answer's reply proves the answer arrived; false leaves it to the card. With
    // receipts advertised (or a receipt in the reply) only this key's receipt, first-hand, proves
    // it. Throws the refusals the reply carries.
    static bool cardAnswerReplyProves(const BoundedReply& reply, const HeldCardAnswer& answer,
                                      const MacDeliveryKey& key, bool receiptsAdvertised);
};
