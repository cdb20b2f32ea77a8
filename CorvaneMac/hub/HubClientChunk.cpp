#include "hub/HubClientChunk.h"

#include "hub/JsonReader.h"

HubClient::Chunk HubClient::Chunk::decode(const QJsonValue& json)
{
    const JsonReader in(json, "HubClient.Chunk");
    return {in.optional<QString>("thread"), in.optional<QString>("ref"), in.optional<qint64>("offset"),
            in.required<QString>("data")};
}
