#include "hub/MacPairPhoneResponse.h"

#include "hub/JsonReader.h"

MacPairPhoneResponse MacPairPhoneResponse::decode(const QJsonValue& json)
{
    const JsonReader in(json, "MacPairPhoneResponse");
    return {in.required<bool>("ready"),           in.optional<QString>("link"),
            in.optional<QString>("hub_url"),      in.optional<bool>("can_enable_https"),
            in.optional<QString>("proposed_url"), in.optional<QString>("reason"),
            in.optional<QString>("message")};
}
