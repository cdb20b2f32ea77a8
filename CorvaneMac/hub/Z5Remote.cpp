#include "hub/Z5Remote.h"

#include "hub/JsonReader.h"
#include "hub/RecordHash.h"

Z5Value Z5Value::decode(const QJsonValue& json)
{
    if (json.isBool())
        return {json.toBool()};
    return {JsonReader::decodeValue<QString>(json, "Z5Value")};
}

QJsonValue Z5Value::encode() const
{
    return std::visit([](const auto& v) { return QJsonValue(v); }, value);
}

size_t qHash(const Z5Value& value, size_t seed)
{
    seed = hashFields(seed, value.value.index());
    return std::visit([seed](const auto& v) { return hashFields(seed, v); }, value.value);
}

Z5Remote::Option Z5Remote::Option::decode(const QJsonValue& json)
{
    const JsonReader in(json, "Z5Remote.Option");
    return {in.required<QString>("id"), in.required<QList<Z5Value>>("values")};
}

Z5Remote::Model Z5Remote::Model::decode(const QJsonValue& json)
{
    const JsonReader in(json, "Z5Remote.Model");
    return {in.required<QString>("instance"), in.required<QString>("id"), in.optional<QList<Option>>("options"),
            in.optional<QStringList>("runtimeModes")};
}

Z5Remote Z5Remote::decode(const QJsonValue& json)
{
    const JsonReader in(json, "Z5Remote");
    return {in.required<QStringList>("features"), in.optional<QStringList>("runtimeModes"),
            in.optional<QList<Model>>("models"), in.optional<QString>("startVia"),
            in.optional<QString>("startRuntimeMode")};
}
