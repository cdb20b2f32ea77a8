#pragma once

#include "hub/MacTalkResults.h"
#include "hub/SessionCard.h"

#include <QByteArray>

#include <optional>

class MacDeliveryKey;

// What a tell reply proves, read from its body as a delivery envelope, an older receipt and a
// playback reply at once. A result only when the reply proves it: a replayed, unanswered or
// unreadable reply, a receipt of another key or recipient, and any disagreement between the
// receipt and the older record give none. With receipts advertised a reply without a receipt
// proves nothing. Throws HubError (unauthorized; http for a forbidden tell or a rejected request
// with a code; confirmationRequired) and MacTalkRefusal (refusal codes, refused receipts, failed
// or expired deliveries). Reads nothing from the network.
std::optional<MacTellResult> tellOutcome(const QByteArray& body, int status, const SessionCard& recipient,
                                         const MacDeliveryKey& key, bool receiptsAdvertised);
