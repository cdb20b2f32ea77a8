#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// QSettings reads "/" and "\" in a key as group separators and folds repeated ones, so two
// different keys could meet in one entry. Percent-escaping them (and "%" itself, to stay
// one-to-one) keeps every key its own entry; keys without them are used unchanged.
QString settingsKey(const QString& key)
{
    QString escaped;
    escaped.reserve(key.size());
    for (const QChar character : key) {
        if (character == u'%')
            escaped += u"%25";
        else if (character == u'/')
            escaped += u"%2F";
        else if (character == u'\\')
            escaped += u"%5C";
        else
            escaped += character;
    }
    return escaped;
}

// A lone JSON value (true, 2.5, "text") is parsed inside a one-element array, since a JSON
// document must be an array or an object.
QJsonValue parseJsonValue(const QString& text)
{
    QByteArray wrapped = text.toUtf8();
    wrapped.prepend('[').append(']');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return document.array().first();
}

QString jsonText(const QJsonValue& value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QJsonValue jsonNumber(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

std::optional<double> finiteNumber(const QJsonValue& value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

std::optional<int> wholeInt(const QJsonValue& value)
{
    const std::optional<double> number = finiteNumber(value);
    if (!number || std::trunc(*number) != *number || *number < std::numeric_limits<int>::min()
        || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*number);
}

template <typename T, typename Element>
std::optional<QList<T>> listOf(const QJsonValue& value, Element element)
{
    if (!value.isArray())
        return std::nullopt;
    QList<T> list;
    for (const QJsonValue item : value.toArray()) {
        std::optional<T> converted = element(item);
        if (!converted)
            return std::nullopt;
        list.append(std::move(*converted));
    }
    return list;
}

std::optional<QString> text(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

}  // namespace

UserDefaults::UserDefaults() : UserDefaults(standardFilePath()) {}

UserDefaults::UserDefaults(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/Corvane/CorvaneMac.ini";
}

QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}

bool UserDefaults::contains(const QString& key) const
{
    return m_settings->contains(settingsKey(key));
}

std::optional<QJsonValue> UserDefaults::storedJson(const QString& key) const
{
    const QString name = settingsKey(key);
    if (!m_settings->contains(name))
        return std::nullopt;
    const QVariant stored = m_settings->value(name);
    if (stored.typeId() != QMetaType::QString)
        return QJsonValue(QJsonValue::Undefined);
    return parseJsonValue(stored.toString());
}

void UserDefaults::storeJson(const QString& key, const QJsonValue& value)
{
    m_settings->setValue(settingsKey(key), jsonText(value));
}

template <typename T, typename Convert>
StoredValue<T> UserDefaults::read(const QString& key, Convert convert) const
{
    const std::optional<QJsonValue> json = storedJson(key);
    if (!json)
        return StoredValue<T>::absent();
    std::optional<T> value = convert(*json);
    return value ? StoredValue<T>::valid(std::move(*value)) : StoredValue<T>::unreadable();
}

StoredValue<bool> UserDefaults::boolValue(const QString& key) const
{
    return read<bool>(key, [](const QJsonValue& json) {
        return json.isBool() ? std::optional(json.toBool()) : std::nullopt;
    });
}

StoredValue<int> UserDefaults::intValue(const QString& key) const
{
    return read<int>(key, wholeInt);
}

StoredValue<double> UserDefaults::doubleValue(const QString& key) const
{
    return read<double>(key, finiteNumber);
}

StoredValue<QString> UserDefaults::stringValue(const QString& key) const
{
    return read<QString>(key, text);
}

StoredValue<QStringList> UserDefaults::stringListValue(const QString& key) const
{
    return read<QStringList>(key, [](const QJsonValue& json) { return listOf<QString>(json, text); });
}

StoredValue<QList<double>> UserDefaults::numberListValue(const QString& key) const
{
    return read<QList<double>>(key, [](const QJsonValue& json) { return listOf<double>(json, finiteNumber); });
}

bool UserDefaults::holdsList(const QString& key) const
{
    const std::optional<QJsonValue> stored = storedJson(key);
    return stored && stored->isArray();
}

StoredValue<QVariantMap> UserDefaults::dictionaryValue(const QString& key) const
{
    return read<QVariantMap>(key, [](const QJsonValue& json) {
        return json.isObject() ? std::optional(json.toObject().toVariantMap()) : std::nullopt;
    });
}

StoredValue<QDateTime> UserDefaults::dateTimeValue(const QString& key) const
{
    return read<QDateTime>(key, [](const QJsonValue& json) -> std::optional<QDateTime> {
        if (!json.isString())
            return std::nullopt;
        const QDateTime date = QDateTime::fromString(json.toString(), Qt::ISODateWithMs);
        return date.isValid() ? std::optional(date) : std::nullopt;
    });
}

void UserDefaults::setBool(const QString& key, bool value)
{
    storeJson(key, QJsonValue(value));
}

void UserDefaults::setInt(const QString& key, int value)
{
    storeJson(key, QJsonValue(value));
}

void UserDefaults::setDouble(const QString& key, double value)
{
    storeJson(key, jsonNumber(value));
}

void UserDefaults::setString(const QString& key, const QString& value)
{
    storeJson(key, QJsonValue(value));
}

void UserDefaults::setStringList(const QString& key, const QStringList& value)
{
    storeJson(key, QJsonArray::fromStringList(value));
}

void UserDefaults::setNumberList(const QString& key, const QList<double>& value)
{
    QJsonArray array;
    for (const double number : value)
        array.append(jsonNumber(number));
    storeJson(key, array);
}

void UserDefaults::setDictionary(const QString& key, const QVariantMap& value)
{
    storeJson(key, QJsonObject::fromVariantMap(value));
}

void UserDefaults::setDateTime(const QString& key, const QDateTime& value)
{
    storeJson(key, value.toUTC().toString(Qt::ISODateWithMs));
}

void UserDefaults::remove(const QString& key)
{
    if (key.isEmpty())
        return;  // QSettings would read an empty key as "everything"
    m_settings->remove(settingsKey(key));
}

bool UserDefaults::sync()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}
