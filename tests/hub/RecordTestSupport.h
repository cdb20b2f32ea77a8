#pragma once

#include "hub/JsonReader.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>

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

// One row of a decoding table: the JSON text and the path of the key that fails ("ok": none).
struct FailureCase {
    const char* name;
    QByteArray body;
    QString path;
};

template<class T>
void expectFailurePaths(std::initializer_list<FailureCase> cases)
{
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeFailure<T>(c.body.constData()), c.path);
    }
}
