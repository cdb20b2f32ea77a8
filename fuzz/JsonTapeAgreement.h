#pragma once

// Checks that decoding straight from the bytes (JsonTape) sees what Qt's parse sees, for the fuzzer
// and the tests alike. Each check returns an empty text when both agree, else where they part.

#include "hub/HubState.h"
#include "hub/JsonReader.h"
#include "hub/JsonTape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <bit>
#include <variant>

namespace json_tape_agreement {

inline QString describe(const QJsonValue& value)
{
    if (value.isUndefined())
        return QStringLiteral("undefined");
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// The keys every decoder of the state reads, looked up in every object besides the keys Qt kept.
inline const QStringList& probedKeys()
{
    static const QStringList keys{
        QStringLiteral("speaker"), QStringLiteral("muted"), QStringLiteral("devices"), QStringLiteral("recent"),
        QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("text"), QStringLiteral("part"),
        QStringLiteral("at"), QStringLiteral("active"), QStringLiteral("until"), QStringLiteral("a"),
        QStringLiteral("")};
    return keys;
}

inline QString valueDisagreement(const QJsonValue& qt, const JsonTapeValue& tape, const QString& where);

inline QString objectDisagreement(const QJsonObject& qt, const JsonTapeValue& tape, const QString& where)
{
    QStringList keys = qt.keys();
    keys += probedKeys();
    for (const QString& key : std::as_const(keys)) {
        const QByteArray latin1 = key.toLatin1();
        if (QString::fromLatin1(latin1) != key)
            continue;  // decoders only look keys up by Latin-1 names
        const QString difference =
            valueDisagreement(qt.value(key), tape.member(QLatin1StringView(latin1)), where + u'.' + key);
        if (!difference.isEmpty())
            return difference;
    }
    return {};
}

inline QString valueDisagreement(const QJsonValue& qt, const JsonTapeValue& tape, const QString& where)
{
    const auto differs = [&](const QString& what) -> QString {
        return where + QStringLiteral(": ") + what + QStringLiteral(" (Qt reads ") + describe(qt) + u')';
    };
    if (qt.isUndefined() != tape.isUndefined() || qt.isNull() != tape.isNull() || qt.isBool() != tape.isBool() ||
        qt.isDouble() != tape.isDouble() || qt.isString() != tape.isString() || qt.isArray() != tape.isArray() ||
        qt.isObject() != tape.isObject())
        return differs(QStringLiteral("another type"));
    if (qt.toBool() != tape.toBool())
        return differs(QStringLiteral("another truth value"));
    if (std::bit_cast<quint64>(qt.toDouble()) != std::bit_cast<quint64>(tape.toDouble()) ||
        qt.toInteger(-7) != tape.toInteger(-7))
        return differs(QStringLiteral("another number"));
    if (qt.toString() != tape.toString())
        return differs(QStringLiteral("another text"));
    if (qt.isObject())
        return objectDisagreement(qt.toObject(), tape, where);
    if (qt.isArray()) {
        const QJsonArray array = qt.toArray();
        if (array.size() != tape.size())
            return differs(QStringLiteral("another length"));
        QString difference;
        tape.forEachElement([&](const JsonTapeValue& element, qsizetype i) {
            if (difference.isEmpty())
                difference = valueDisagreement(array.at(i), element, where + u'[' + QString::number(i) + u']');
        });
        return difference;
    }
    return {};
}

// Whether both accept the bytes and read the same values from them.
inline QString parseDisagreement(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const std::optional<JsonTape> tape = JsonTape::parse(bytes);
    if ((error.error == QJsonParseError::NoError) != tape.has_value())
        return tape ? QStringLiteral("accepted what Qt refuses: ") + error.errorString()
                    : QStringLiteral("refused what Qt accepts");
    if (!tape)
        return {};
    const QJsonValue root = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    return valueDisagreement(root, tape->root(), QStringLiteral("root"));
}

template<class T>
using Outcome = std::variant<T, QString>;  // the record, or the decode error's path and problem

template<class T, class Decode>
Outcome<T> outcome(Decode decode)
{
    try {
        return decode();
    } catch (const DecodeError& error) {
        return error.path() + QStringLiteral(": ") + error.problem();
    }
}

// A line the hub sent without a time is stamped when decoded; the stamp is not what is compared.
template<class T>
void unstamp(T&)
{
}

inline void unstamp(Line& line)
{
    if (line.atAssumed.assumed)
        line.at.clear();
}

inline void unstamp(HubState& state)
{
    if (state.recent) {
        for (Line& line : *state.recent)
            unstamp(line);
    }
}

// Whether decoding the bytes straight from them gives what decoding Qt's parse of them gives.
template<class T>
QString decodeDisagreement(const QByteArray& bytes)
{
    Outcome<T> viaQt = outcome<T>([&] { return T::decode(JsonReader::parse(bytes, "Body")); });
    Outcome<T> viaTape = outcome<T>([&] { return JsonReader::decodeBody<T>(bytes, "Body"); });
    for (Outcome<T>* each : {&viaQt, &viaTape}) {
        if (T* record = std::get_if<T>(each))
            unstamp(*record);
    }
    if (viaQt == viaTape)
        return {};
    const auto text = [](const Outcome<T>& result) {
        return std::holds_alternative<QString>(result) ? std::get<QString>(result) : QStringLiteral("a record");
    };
    return QStringLiteral("decoded from the bytes: ") + text(viaTape) + QStringLiteral("; from Qt's parse: ") +
           text(viaQt);
}

} // namespace json_tape_agreement
