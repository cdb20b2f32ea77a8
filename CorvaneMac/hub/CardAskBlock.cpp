#include "hub/CardAskBlock.h"

#include "hub/JsonReader.h"

CardAskBlock CardAskBlock::read(const JsonReader& in)
{
    return {in.required<QString>("type"), in.optional<QString>("state"), in.optional<QString>("question"),
            in.optional<QStringList>("options"), in.optional<HubDeadline>("expiresAt")};
}

CardAskBlock CardAskBlock::decode(const QJsonValue& json)
{
    return read(JsonReader(json, "CardAskBlock"));
}
