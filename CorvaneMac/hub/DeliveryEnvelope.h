#pragma once

#include "hub/MacDeliveryReceipt.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The delivery wrapper around a talk reply: the delivery's receipt, whether the reply repeats an
// earlier answer to the same key, and the hub's refusal code. A receipt that is present but does
// not decode fails the whole envelope.
struct DeliveryEnvelope {
    std::optional<MacDeliveryReceipt> receipt;
    std::optional<bool> replayed;
    std::optional<QString> code;
    std::optional<QString> error;  // the refusal code under its older key
    std::optional<bool> unanswered;  // true: the delivery is not confirmed

    static DeliveryEnvelope decode(const QJsonValue& json);
    bool operator==(const DeliveryEnvelope&) const = default;

    // The refusal code: `code`, else `error`.
    std::optional<QString> replyCode() const { return code ? code : error; }
};

// Throws the MacTalkRefusal that a delivery's status and refusal code stand for: 400
// "invalid_idempotency_key" refused (with that code), 409 "idempotency_conflict" refused
// (without), 429 "receipts_full" receiptsFull, 503 "receipts_unavailable" receiptsUnavailable.
// Any other pair returns.
void checkDeliveryRefusal(int status, const std::optional<QString>& code);
