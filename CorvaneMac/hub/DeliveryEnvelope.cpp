#include "hub/DeliveryEnvelope.h"

#include "hub/JsonReader.h"
#include "hub/MacTalkRefusal.h"

using namespace Qt::StringLiterals;

DeliveryEnvelope DeliveryEnvelope::decode(const QJsonValue& json)
{
    const JsonReader in(json, "DeliveryEnvelope");
    return {in.optional<MacDeliveryReceipt>("receipt"), in.optional<bool>("replayed"), in.optional<QString>("code"),
            in.optional<QString>("error"), in.optional<bool>("unanswered")};
}

void checkDeliveryRefusal(int status, const std::optional<QString>& code)
{
    if (status == 400 && code == u"invalid_idempotency_key"_s)
        throw MacTalkRefusal::refused(code);
    if (status == 409 && code == u"idempotency_conflict"_s)
        throw MacTalkRefusal::refused();
    if (status == 429 && code == u"receipts_full"_s)
        throw MacTalkRefusal::receiptsFull();
    if (status == 503 && code == u"receipts_unavailable"_s)
        throw MacTalkRefusal::receiptsUnavailable();
}
