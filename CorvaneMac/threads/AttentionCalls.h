#pragma once

#include "live/MacHubModel.h"

#include <QByteArray>
#include <QString>

// The hub calls that an open thread and the attention model both hand to the hub model's
// pairing-guarded call.

// Approves or denies the tool approval `id` (HubThreadActionCalls::answerApproval).
PairedOperation<void> answerApprovalCall(QString id, bool approve);

// Reads the card `id`, its body as sent (HubSideReads::card).
PairedOperation<QByteArray> cardCall(QString id);
