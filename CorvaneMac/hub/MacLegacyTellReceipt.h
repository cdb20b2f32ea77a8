#pragma once

#include "hub/MacTalkResults.h"
#include "hub/SessionCard.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The tell reply of hubs without delivery receipts. Its "target" is read twice: as the recipient
// object (origin and thread) and as a label text; whichever form it has, the other is absent.
struct MacLegacyTellReceipt {
    struct Target {
        QString origin;
        QString thread;

        static Target decode(const QJsonValue& json);
        bool operator==(const Target&) const = default;
    };

    QString id;
    QString status;  // "delivered", "queued", "failed", "expired" or another
    std::optional<QString> detail;
    std::optional<bool> unanswered;  // a present null fails the record
    std::optional<Target> target;
    std::optional<QString> label;

    static MacLegacyTellReceipt decode(const QJsonValue& json);
    bool operator==(const MacLegacyTellReceipt&) const = default;

    // The hub did not confirm the delivery: it says so, or it reports a bare "queued" in a 200
    // reply without a detail.
    bool isUnconfirmed(int httpStatus) const;
    // delivered or queued for this recipient. A receipt without a target is matched by its label
    // alone (cleaned, cut, not empty). A failed or expired delivery throws MacTalkRefusal
    // deliveryFailed with the cleaned detail.
    std::optional<MacTellResult> tellOutcome(const SessionCard& recipient, int httpStatus) const;
};
