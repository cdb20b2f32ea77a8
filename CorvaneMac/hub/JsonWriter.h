/*
 * Converts field values to QJsonValue through one set of toJson overloads and gathers them in a
 * QJsonObject, with lists converted element by element and records through their own encode().
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <optional>

// Builds the JSON object of a record, each wire key written once beside its field. Optional fields
// are left out when absent, never written as null.
class JsonWriter {
public:
    template<class T>
    JsonWriter& put(const char* key, const T& value)
    {
        // Inserting under a key already present replaces its value, so the last put wins.
        m_object.insert(QLatin1StringView(key), toJson(value));
        return *this;
    }

    template<class T>
    JsonWriter& putIfPresent(const char* key, const std::optional<T>& value)
    {
        // An empty optional leaves untouched whatever an earlier put stored under the key.
        if (value)
            put(key, *value);
        return *this;
    }

    QJsonObject object() const { return m_object; }

    static QJsonValue toJson(const QString& value) { return value; }
    // A string literal would land here, since pointer to bool is a built-in conversion and beats
    // QString's constructor; pass text as QString.
    static QJsonValue toJson(bool value) { return value; }
    static QJsonValue toJson(double value) { return value; }
    static QJsonValue toJson(int value) { return value; }
    static QJsonValue toJson(qint64 value) { return value; }
    static QJsonValue toJson(const QJsonValue& value) { return value; }
    static QJsonValue toJson(const QJsonObject& value) { return value; }

    // Lists of lists recurse; an empty list still yields [], so its key is written.
    template<class T>
    static QJsonValue toJson(const QList<T>& list)
    {
        QJsonArray array;
        for (const T& element : list)
            array.append(toJson(element));
        return array;
    }

    template<class T>
        requires requires(const T& record) { { record.encode() } -> std::convertible_to<QJsonValue>; }
    static QJsonValue toJson(const T& record)
    {
        return record.encode();
    }

private:
    QJsonObject m_object;
};
