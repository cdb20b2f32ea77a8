#pragma once

#include "hub/JsonReader.h"

#include <QJsonDocument>
#include <QString>

// Small JSON fixtures for record tests: JSON text in, decoded record or failure path out.
inline QJsonValue json(const char* text)
{
    return JsonReader::parse(QByteArray(text), "Fixture");
}

// The DecodeError path of decoding `text` as T, or "ok" when it decodes.
template<class T>
QString decodeFailure(const char* text)
{
    try {
        T::decode(json(text));
        return QStringLiteral("ok");
    } catch (const DecodeError& error) {
        return error.path();
    }
}

template<class T>
T decoded(const char* text)
{
    return T::decode(json(text));
}

// Decoding an encoded record gives the record back.
template<class T>
T roundTrip(const T& record)
{
    return T::decode(record.encode());
}
