#pragma once

#include "hub/JsonTape.h"
#include "platform/LocalizedError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <array>
#include <concepts>
#include <limits>
#include <optional>
#include <type_traits>

// A hub reply that does not have the shape a record expects. `path` names the record and the key
// that failed, outermost first ("HubState.devices[1] > Device.name"); what() gives path and
// problem, never a value.
class DecodeError final : public LocalizedError {
public:
    DecodeError(QString path, QString problem);

    QString localizedDescription() const override;
    const char* what() const noexcept override { return m_what.constData(); }

    const QString& path() const { return m_path; }
    const QString& problem() const { return m_problem; }

    // The same failure seen from the record that holds the failing value.
    DecodeError within(const QString& outerPath) const;

private:
    QString m_path;
    QString m_problem;
    QByteArray m_what;
};

// A record type: `static T decode(const QJsonValue&)` throwing DecodeError.
template<class T>
concept JsonDecodable = requires(const QJsonValue& json) {
    { T::decode(json) } -> std::same_as<T>;
};

// One wire name of an enumeration. An enum takes part in decoding when a function
// `jsonNames(std::type_identity<E>)` returning an array of these is found beside it.
template<class E>
struct JsonName {
    E value;
    QLatin1StringView name;
};

template<class E>
concept JsonEnum = std::is_enum_v<E> && requires { jsonNames(std::type_identity<E>{}); };

namespace json_detail {

// Where a value sits, turned into text only when something fails.
struct Place {
    const char* record;
    const char* key = nullptr;
    qsizetype index = -1;

    QString text() const;
    Place element(qsizetype i) const { return {record, key, i}; }
};

[[noreturn]] void fail(const Place& place, const char* problem);
[[noreturn]] void failWithin(const Place& place, const DecodeError& inner);
void logUnknownName(const Place& place, const QString& name);

std::optional<int> wholeNumber(double number, double min, double max);
bool isWhole64(double number);

// A value read in place: a QJsonValue, a reference to an object's member so fields are read
// without copying the value out first, or a value of a JsonTape read straight from the bytes.
template<class V>
concept JsonValueLike = std::same_as<V, QJsonValue> || std::same_as<V, QJsonValueConstRef> ||
                        std::same_as<V, JsonTapeValue>;

// Records that also decode straight from a JsonTape.
template<class T>
concept TapeDecodable = requires(const JsonTapeValue& json) {
    { T::decode(json) } -> std::same_as<T>;
};

// Calls `each(element, index)` for every element of an array value.
template<class Each>
void forEachElement(const JsonTapeValue& array, Each each)
{
    array.forEachElement(each);
}

template<class V, class Each>
void forEachElement(const V& array, Each each)
{
    const QJsonArray elements = array.toArray();
    for (qsizetype i = 0; i < elements.size(); ++i)
        each(elements.at(i), i);
}

template<class V>
qsizetype arraySize(const V& array)
{
    if constexpr (std::same_as<V, JsonTapeValue>)
        return array.size();
    else
        return array.toArray().size();
}

template<class T>
struct Codec;

template<>
struct Codec<QString> {
    static constexpr const char* expected = "expected text";
    template<JsonValueLike V>
    static std::optional<QString> attempt(const V& v)
    {
        return v.isString() ? std::optional(v.toString()) : std::nullopt;
    }
};

template<>
struct Codec<bool> {
    static constexpr const char* expected = "expected true or false";
    template<JsonValueLike V>
    static std::optional<bool> attempt(const V& v)
    {
        return v.isBool() ? std::optional(v.toBool()) : std::nullopt;
    }
};

template<>
struct Codec<double> {
    static constexpr const char* expected = "expected a number";
    template<JsonValueLike V>
    static std::optional<double> attempt(const V& v)
    {
        return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
    }
};

template<>
struct Codec<int> {
    static constexpr const char* expected = "expected a whole number in range";
    template<JsonValueLike V>
    static std::optional<int> attempt(const V& v)
    {
        if (!v.isDouble())
            return std::nullopt;
        return wholeNumber(v.toDouble(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }
};

template<>
struct Codec<qint64> {
    static constexpr const char* expected = "expected a whole number in range";
    template<JsonValueLike V>
    static std::optional<qint64> attempt(const V& v)
    {
        if (!v.isDouble())
            return std::nullopt;
        const double number = v.toDouble();
        if (!isWhole64(number))
            return std::nullopt;
        // Integers parsed from the text keep their exact value; only doubles need converting.
        return v.toInteger(static_cast<qint64>(number));
    }
};

template<>
struct Codec<QJsonObject> {
    static constexpr const char* expected = "expected an object";
    template<JsonValueLike V>
    static std::optional<QJsonObject> attempt(const V& v)
    {
        return v.isObject() ? std::optional(v.toObject()) : std::nullopt;
    }
};

// Primitive values: checked without throwing, so tried fields stay cheap.
template<class T>
concept Primitive = requires(const QJsonValue& v) {
    { Codec<T>::attempt(v) } -> std::same_as<std::optional<T>>;
};

template<class T, JsonValueLike V>
T decode(const V& v, const Place& place);

template<class T, JsonValueLike V>
std::optional<T> attempt(const V& v);

template<Primitive T, JsonValueLike V>
T decodePrimitive(const V& v, const Place& place)
{
    if (auto value = Codec<T>::attempt(v))
        return std::move(*value);
    fail(place, v.isUndefined() ? "missing" : v.isNull() ? "null" : Codec<T>::expected);
}

template<class E>
std::optional<E> enumValue(const QString& name)
{
    for (const auto& entry : jsonNames(std::type_identity<E>{})) {
        if (entry.name == name)
            return entry.value;
    }
    return std::nullopt;
}

template<class T>
struct ListOf : std::false_type {};
template<class T>
struct ListOf<QList<T>> : std::true_type {
    using Element = T;
};

template<class T, JsonValueLike V>
T decode(const V& v, const Place& place)
{
    if constexpr (Primitive<T>) {
        return decodePrimitive<T>(v, place);
    } else if constexpr (std::is_same_v<T, QJsonValue> && std::same_as<V, JsonTapeValue>) {
        return v.toJsonValue();
    } else if constexpr (std::is_same_v<T, QJsonValue>) {
        return QJsonValue(v);
    } else if constexpr (JsonEnum<T>) {
        const QString name = decodePrimitive<QString>(v, place);
        if (auto value = enumValue<T>(name))
            return *value;
        fail(place, "unknown value");
    } else if constexpr (ListOf<T>::value) {
        if (!v.isArray())
            fail(place, v.isUndefined() ? "missing" : v.isNull() ? "null" : "expected a list");
        T list;
        list.reserve(arraySize(v));
        forEachElement(v, [&](const auto& element, qsizetype i) {
            list.append(decode<typename ListOf<T>::Element>(element, place.element(i)));
        });
        return list;
    } else {
        static_assert(JsonDecodable<T>, "no JSON decoding for this type");
        if (v.isUndefined() || v.isNull())
            fail(place, v.isUndefined() ? "missing" : "null");
        try {
            if constexpr (std::same_as<V, JsonTapeValue> && TapeDecodable<T>)
                return T::decode(v);
            else if constexpr (std::same_as<V, JsonTapeValue>)
                return T::decode(v.toJsonValue());
            else
                return T::decode(QJsonValue(v));
        } catch (const DecodeError& inner) {
            failWithin(place, inner);
        }
    }
}

template<class T, JsonValueLike V>
std::optional<T> attempt(const V& v)
{
    if constexpr (Primitive<T>) {
        return Codec<T>::attempt(v);
    } else if constexpr (JsonEnum<T>) {
        return v.isString() ? enumValue<T>(v.toString()) : std::nullopt;
    } else {
        try {
            return decode<T>(v, Place{""});
        } catch (const DecodeError&) {
            return std::nullopt;
        }
    }
}

} // namespace json_detail

// Reads one JSON object as a record. Fields are required (missing, null or another type fails),
// optional (missing or null gives none, another type fails) or tried (any failure gives none or
// the fallback). Failures are DecodeErrors naming the record and key. Numbers read as int or
// qint64 must be whole and in range.
class JsonReader {
public:
    // Throws DecodeError unless `json` is an object.
    JsonReader(const QJsonValue& json, const char* record);
    JsonReader(const JsonTapeValue& json, const char* record);

    template<class T>
    T required(const char* key) const
    {
        return read(key, [&](const auto& v) { return json_detail::decode<T>(v, place(key)); });
    }

    template<class T>
    std::optional<T> optional(const char* key) const
    {
        return read(key, [&](const auto& v) -> std::optional<T> {
            if (v.isUndefined() || v.isNull())
                return std::nullopt;
            return json_detail::decode<T>(v, place(key));
        });
    }

    template<class T>
    std::optional<T> tried(const char* key) const
    {
        return read(key, [](const auto& v) { return json_detail::attempt<T>(v); });
    }

    template<class T>
    T tried(const char* key, T fallback) const
    {
        auto v = tried<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

    // An enumeration whose unknown names count as absent; each unknown name is logged once per
    // decode, so a hub that grew a new value is noticed.
    template<JsonEnum E>
    std::optional<E> triedEnum(const char* key) const
    {
        return read(key, [&](const auto& v) {
            auto known = json_detail::attempt<E>(v);
            if (!known && v.isString())
                json_detail::logUnknownName(place(key), v.toString());
            return known;
        });
    }

    // A list that keeps the elements that decode and skips the others; a value that is not a list
    // gives the empty list.
    template<class T>
    QList<T> lossyList(const char* key) const
    {
        return read(key, [](const auto& v) {
            QList<T> list;
            list.reserve(json_detail::arraySize(v));
            json_detail::forEachElement(v, [&](const auto& element, qsizetype) {
                if (auto item = json_detail::attempt<T>(element))
                    list.append(std::move(*item));
            });
            return list;
        });
    }

    bool contains(const char* key) const;
    QJsonValue value(const char* key) const;

    [[noreturn]] void fail(const char* key, const char* problem) const;

    // A single JSON value (not an object) decoded as T, for records that accept several forms.
    template<class T>
    static T decodeValue(const QJsonValue& json, const char* record)
    {
        return json_detail::decode<T>(json, json_detail::Place{record});
    }

    // The body of a hub reply as a JSON value; bytes that are not JSON fail as a DecodeError.
    static QJsonValue parse(const QByteArray& body, const char* record);

    // The body of a hub reply decoded as T, failing as `parse` and T::decode do. Records that decode
    // from a JsonTape are read straight from the bytes, without building Qt's tree first.
    template<JsonDecodable T>
    static T decodeBody(const QByteArray& body, const char* record)
    {
        if constexpr (json_detail::TapeDecodable<T>)
            return T::decode(tape(body, record).root());
        else
            return T::decode(parse(body, record));
    }

private:
    json_detail::Place place(const char* key) const { return {m_record, key}; }

    // Calls `use` with the key's member read in place, or with an undefined value when the key is
    // missing: looking a member up by reference spares copying every field's value out first.
    template<class Use>
    decltype(auto) read(const char* key, Use use) const
    {
        if (m_tapeObject.isObject())
            return use(m_tapeObject.member(QLatin1StringView(key)));
        const auto member = m_object.constFind(QLatin1StringView(key));
        if (member == m_object.constEnd())
            return use(QJsonValue(QJsonValue::Undefined));
        return use(*member);
    }

    static JsonTape tape(const QByteArray& body, const char* record);

    QJsonObject m_object;
    JsonTapeValue m_tapeObject;  // an object when reading from a tape
    const char* m_record;
};

inline bool JsonReader::contains(const char* key) const
{
    return read(key, [](const auto& v) { return !v.isUndefined(); });
}

inline QJsonValue JsonReader::value(const char* key) const
{
    return read(key, [](const auto& v) {
        if constexpr (std::same_as<std::decay_t<decltype(v)>, JsonTapeValue>)
            return v.toJsonValue();
        else
            return QJsonValue(v);
    });
}
