#include "hub/HubRequestBuilder.h"

#include "hub/HubError.h"
#include "hub/Pairing.h"
#include "hub/PairingError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString ApiPrefix = u"/v1/"_s;
constexpr std::chrono::milliseconds RequestTimeout = std::chrono::seconds(60);

bool isDotPiece(const QString& piece)
{
    return piece == "."_L1 || piece == ".."_L1;
}

// Qt writes NaN and infinities as null; a body holding one would reach the hub changed.
bool holdsNonFiniteNumber(const QJsonValue& value)
{
    if (value.isDouble())
        return !std::isfinite(value.toDouble());
    if (value.isArray()) {
        for (const QJsonValue member : value.toArray()) {
            if (holdsNonFiniteNumber(member))
                return true;
        }
    }
    if (value.isObject()) {
        for (const QJsonValue member : value.toObject()) {
            if (holdsNonFiniteNumber(member))
                return true;
        }
    }
    return false;
}

}  // namespace

HubHttpRequest HubRequestBuilder::build(const Pairing& pairing, QByteArray method, const QString& path,
                                        const std::optional<QJsonObject>& body)
{
    if (!isAllowedHubURL(pairing.baseURL()))
        throw PairingError(PairingError::Kind::httpsRequired);
    const std::optional<QUrl> url = requestUrl(pairing.baseURL(), path);
    if (!url)
        throw HubError::badResponse();
    HubHttpRequest built{std::move(method), QNetworkRequest(*url), {}};
    built.request.setTransferTimeout(static_cast<int>(RequestTimeout.count()));
    built.request.setRawHeader("Authorization", "Bearer " + pairing.token().toUtf8());
    if (body) {
        const std::optional<QByteArray> json = serializedBody(*body);
        if (!json)
            throw HubError::badResponse();
        built.body = *json;
        built.request.setRawHeader("Content-Type", "application/json");
    }
    return built;
}

std::optional<QUrl> HubRequestBuilder::requestUrl(const QUrl& baseUrl, const QString& path)
{
    if (!path.startsWith(ApiPrefix))
        return std::nullopt;
    const QUrl components(path, QUrl::StrictMode);
    if (!components.isValid() || components.hasFragment())
        return std::nullopt;
    const QStringList pieces = components.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    if (std::any_of(pieces.begin(), pieces.end(), isDotPiece))
        return std::nullopt;
    QUrl url(baseUrl.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QByteArray> HubRequestBuilder::serializedBody(const QJsonObject& body)
{
    if (holdsNonFiniteNumber(body))
        return std::nullopt;
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}
