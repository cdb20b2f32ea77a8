#include "hub/MacSpeakingLease.h"

#include "hub/JsonReader.h"
#include "hub/JsonWriter.h"

namespace {

MacSpeakingLease decodeLease(const JsonReader& in)
{
    return {in.required<bool>("active"), in.required<double>("until"), in.optional<QString>("reason")};
}

} // namespace

MacSpeakingLease MacSpeakingLease::decode(const QJsonValue& json)
{
    return decodeLease(JsonReader(json, "MacSpeakingLease"));
}

MacSpeakingLease MacSpeakingLease::decode(const JsonTapeValue& json)
{
    return decodeLease(JsonReader(json, "MacSpeakingLease"));
}

QJsonObject MacSpeakingLease::encode() const
{
    return JsonWriter().put("active", active).put("until", until).putIfPresent("reason", reason).object();
}
