#include "hub/MacDesktopPairingRecord.h"

#include "hub/PairingError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr auto tokenKey = "token"_L1;
constexpr auto savedAtKey = "savedAt"_L1;

QLatin1StringView addressKey(MacDesktopPairingRecord::Form form)
{
    return form == MacDesktopPairingRecord::Form::keychain ? "baseURL"_L1 : "url"_L1;
}

// Dates are counted from 2001-01-01 00:00:00 UTC, the reference date of the writers' encoders.
constexpr qint64 referenceDateMSecs = 978'307'200'000;
// Far beyond any save time, and small enough to stay exact in milliseconds.
constexpr double latestSeconds = 1e13;

// None for a value that is not a date within the range this record keeps.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::abs(seconds) > latestSeconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(referenceDateMSecs + std::llround(seconds * 1000.0), Qt::UTC);
}

double referenceSeconds(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

}  // namespace

std::optional<MacDesktopPairingRecord> MacDesktopPairingRecord::decode(const QByteArray& json, Form form)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue address = object.value(addressKey(form));
    const QJsonValue token = object.value(tokenKey);
    const QJsonValue savedAt = object.value(savedAtKey);
    if (!address.isString() || !token.isString())
        return std::nullopt;
    std::optional<QDateTime> date;
    if (savedAt.isDouble()) {
        date = dateFromReferenceSeconds(savedAt.toDouble());
        if (!date)
            return std::nullopt;
    } else if (!savedAt.isUndefined() && !savedAt.isNull()) {
        return std::nullopt;
    }
    try {
        return MacDesktopPairingRecord{Pairing(address.toString(), token.toString()), date};
    } catch (const PairingError&) {
        return std::nullopt;
    }
}

QByteArray MacDesktopPairingRecord::encodeForKeychain() const
{
    QJsonObject object{{addressKey(Form::keychain), pairing.baseURL().toString(QUrl::FullyEncoded)},
                       {tokenKey, pairing.token()}};
    if (savedAt)
        object.insert(savedAtKey, referenceSeconds(*savedAt));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
