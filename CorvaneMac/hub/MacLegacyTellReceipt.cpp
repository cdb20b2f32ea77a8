#include "hub/MacLegacyTellReceipt.h"

#include "hub/CleanedText.h"
#include "hub/JsonReader.h"
#include "hub/MacTalkRefusal.h"

using namespace Qt::StringLiterals;

MacLegacyTellReceipt::Target MacLegacyTellReceipt::Target::decode(const QJsonValue& json)
{
    const JsonReader in(json, "MacLegacyTellReceipt.Target");
    return {in.required<QString>("origin"), in.required<QString>("thread")};
}

MacLegacyTellReceipt MacLegacyTellReceipt::decode(const QJsonValue& json)
{
    const JsonReader in(json, "MacLegacyTellReceipt");
    return {in.required<QString>("id"),
            in.required<QString>("status"),
            in.optional<QString>("detail"),
            in.contains("unanswered") ? std::optional(in.required<bool>("unanswered")) : std::optional<bool>(),
            in.tried<Target>("target"),
            in.tried<QString>("target")};
}

bool MacLegacyTellReceipt::isUnconfirmed(int httpStatus) const
{
    const bool bareQueued = status == "queued"_L1 && httpStatus == 200 && (!detail || detail->isEmpty());
    return unanswered == true || bareQueued;
}

std::optional<MacTellResult> MacLegacyTellReceipt::tellOutcome(const SessionCard& recipient, int httpStatus) const
{
    if (id.isEmpty())
        return std::nullopt;
    if (target) {
        if (target->origin != recipient.origin || target->thread != recipient.thread)
            return std::nullopt;
    } else {
        const std::optional<QString> shownLabel = cleanedAndCut(label);
        if (!shownLabel || shownLabel->isEmpty() || *shownLabel != recipient.label)
            return std::nullopt;
    }
    if (isUnconfirmed(httpStatus))
        return std::nullopt;
    if (status == "delivered"_L1)
        return MacTellResult::delivered();
    if (status == "queued"_L1)
        return MacTellResult::queued();
    if (status == "failed"_L1 || status == "expired"_L1)
        throw MacTalkRefusal::deliveryFailed(cleanedAndCut(detail));
    return std::nullopt;
}
