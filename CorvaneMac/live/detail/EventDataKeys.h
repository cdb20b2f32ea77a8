#pragma once

#include <QJsonObject>

#include <optional>

class QByteArray;
class QLatin1String;
class QString;

// Reads single keys of an event's data without decoding the record behind it. The data is parsed
// once; data that is not a JSON object, and a key that is missing, null or of another JSON type,
// read as no value.
class EventDataProbe {
public:
    explicit EventDataProbe(const QByteArray& data);

    std::optional<QString> text(QLatin1String key) const;
    // Only a whole number in the 64-bit range counts: 5.0 reads as 5, 5.5 as no value.
    std::optional<qint64> integer(QLatin1String key) const;

private:
    QJsonObject m_object;
};
