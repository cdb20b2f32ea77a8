#include "live/detail/EventDataProbe.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

EventDataProbe::EventDataProbe(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        m_object = document.object();
}

std::optional<QString> EventDataProbe::text(QLatin1String key) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> EventDataProbe::integer(QLatin1String key) const
{
    const QJsonValue value = m_object.value(key);
    // toInteger gives its fallback for fractions and out-of-range numbers; two fallbacks tell
    // that apart from a real 0.
    const qint64 whole = value.toInteger(0);
    if (!value.isDouble() || (whole == 0 && value.toInteger(1) != 0))
        return std::nullopt;
    return whole;
}
