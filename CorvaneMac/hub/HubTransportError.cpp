#include "hub/HubTransportError.h"

#include "platform/StringTable.h"

HubTransportError HubTransportError::fromNetworkError(QNetworkReply::NetworkError networkError)
{
    switch (networkError) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return {Kind::timedOut, networkError};
    case QNetworkReply::RemoteHostClosedError:
    // Qt tried to send the request again after its connection closed before a reply byte: the
    // first send may have arrived.
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return {Kind::connectionLost, networkError};
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return {Kind::cannotConnect, networkError};
    default:
        return {Kind::other, networkError};
    }
}

QString HubTransportError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::timedOut:
        return localized("The request timed out.");
    case Kind::connectionLost:
        return localized("The network connection was lost.");
    case Kind::cannotConnect:
        return localized("Could not connect to the server.");
    case Kind::other:
        return localized("A network error occurred.");
    }
    return {};
}

const char* HubTransportError::what() const noexcept
{
    switch (m_kind) {
    case Kind::timedOut:
        return "HubTransportError.timedOut";
    case Kind::connectionLost:
        return "HubTransportError.connectionLost";
    case Kind::cannotConnect:
        return "HubTransportError.cannotConnect";
    case Kind::other:
        return "HubTransportError.other";
    }
    return "HubTransportError";
}
