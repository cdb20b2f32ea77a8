#include "hub/MacSpeakingLease.h"

#include "hub/JsonReader.h"
#include "hub/JsonWriter.h"

MacSpeakingLease MacSpeakingLease::decode(const QJsonValue& json)
{
    const JsonReader in(json, "MacSpeakingLease");
    return {in.required<bool>("active"), in.required<double>("until"), in.optional<QString>("reason")};
}

QJsonObject MacSpeakingLease::encode() const
{
    return JsonWriter().put("active", active).put("until", until).putIfPresent("reason", reason).object();
}
