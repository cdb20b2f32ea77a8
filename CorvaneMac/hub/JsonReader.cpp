#include "hub/JsonReader.h"

#include "platform/Logging.h"
#include "platform/StringTable.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

using namespace Qt::StringLiterals;

DecodeError::DecodeError(QString path, QString problem)
    : m_path(std::move(path))
    , m_problem(std::move(problem))
    , m_what(QString(m_path + u": "_s + m_problem).toUtf8())
{
}

QString DecodeError::localizedDescription() const
{
    return localized("The data couldn’t be read because it isn’t in the correct format.");
}

DecodeError DecodeError::within(const QString& outerPath) const
{
    return DecodeError(outerPath + u" > "_s + m_path, m_problem);
}

namespace json_detail {

QString Place::text() const
{
    QString text = QString::fromLatin1(record);
    if (key)
        text += u'.' + QString::fromLatin1(key);
    if (index >= 0)
        text += u'[' + QString::number(index) + u']';
    return text;
}

void fail(const Place& place, const char* problem)
{
    throw DecodeError(place.text(), QString::fromLatin1(problem));
}

void failWithin(const Place& place, const DecodeError& inner)
{
    throw inner.within(place.text());
}

void logUnknownName(const Place& place, const QString& name)
{
    qCInfo(lcClient) << "Unknown value" << name.left(64) << "for" << place.text();
}

std::optional<int> wholeNumber(double number, double min, double max)
{
    if (std::trunc(number) != number || number < min || number > max)
        return std::nullopt;  // also refuses infinities and NaN
    return static_cast<int>(number);
}

bool isWhole64(double number)
{
    // 2^63 itself does not fit; every double below it that is whole does.
    constexpr double limit = 9223372036854775808.0;
    return std::trunc(number) == number && number >= -limit && number < limit;  // false for NaN
}

} // namespace json_detail

JsonReader::JsonReader(const QJsonValue& json, const char* record)
    : m_object(json.toObject())
    , m_record(record)
{
    if (!json.isObject())
        json_detail::fail(json_detail::Place{record}, json.isNull() ? "null" : "expected an object");
}

JsonReader::JsonReader(const JsonTapeValue& json, const char* record)
    : m_tapeObject(json)
    , m_record(record)
{
    if (!json.isObject())
        json_detail::fail(json_detail::Place{record}, json.isNull() ? "null" : "expected an object");
}

void JsonReader::fail(const char* key, const char* problem) const
{
    json_detail::fail(place(key), problem);
}

QJsonValue JsonReader::parse(const QByteArray& body, const char* record)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        json_detail::fail(json_detail::Place{record}, "not JSON");
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

JsonTape JsonReader::tape(const QByteArray& body, const char* record)
{
    std::optional<JsonTape> tape = JsonTape::parse(body);
    if (!tape)
        json_detail::fail(json_detail::Place{record}, "not JSON");
    return std::move(*tape);
}
