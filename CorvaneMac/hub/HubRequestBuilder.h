#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <optional>

class Pairing;
class QJsonObject;
class QUrl;

// A request to the paired hub as built, before it goes to one of the two readers. Callers may add
// headers, a body of their own or their own time-out before sending it.
struct HubHttpRequest {
    QByteArray method;
    QNetworkRequest request;
    QByteArray body;  // empty: sent without a body
};

// The rules every hub request is built by: which paths may be asked for, how the address is formed
// and how the body is written. Nothing here touches the network.
class HubRequestBuilder final {
public:
    // The authorised request for a method, an API path and an optional JSON body: the token as a
    // bearer credential, a 60 s time-out, and "Content-Type: application/json" with a body only.
    // Throws PairingError (httpsRequired) for a base address that is not allowed, HubError
    // (badResponse) for a path or a body the rules below refuse; nothing is sent either way.
    static HubHttpRequest build(const Pairing& pairing, QByteArray method, const QString& path,
                                const std::optional<QJsonObject>& body);

    // The base URL followed by the path, or nothing when the path could leave the API's tree: it
    // must begin with "/v1/", parse strictly, carry no fragment (not even an empty one) and hold
    // no "." or ".." piece once percent-decoded. A query passes through unchanged.
    static std::optional<QUrl> requestUrl(const QUrl& baseUrl, const QString& path);

    // The body as compact JSON, or nothing when it holds a number JSON cannot carry (NaN or an
    // infinity, which the serialiser would silently turn into null).
    static std::optional<QByteArray> serializedBody(const QJsonObject& body);
};
