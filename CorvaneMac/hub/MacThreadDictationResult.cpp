#include "hub/MacThreadDictationResult.h"

#include "hub/JsonReader.h"

WireReply WireReply::decode(const QJsonValue& json)
{
    const JsonReader in(json, "WireReply");
    return {in.required<QString>("origin"),          in.required<QString>("thread"),
            in.required<QString>("transcript"),      in.optional<QString>("language"),
            in.optional<QString>("verification"),    in.optional<bool>("uncertain"),
            in.optional<bool>("risky"),              in.optional<bool>("tripwire_risky"),
            in.optional<bool>("auto_send_voice"),    in.optional<double>("cooldown_seconds")};
}
