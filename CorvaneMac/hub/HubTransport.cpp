#include "hub/HubTransport.h"

#include "hub/HubError.h"
#include "hub/HubRequestBuilder.h"
#include "hub/HubSession.h"
#include "hub/HubTransportError.h"
#include "hub/detail/OnceReadBody.h"
#include "platform/NetworkWait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

namespace {

// Qt's errors for an error status the hub sent, as opposed to a transfer that broke down: every
// 4xx and 5xx status comes with one of these.
bool reportsHttpStatus(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// Reads may reach the hub twice; anything else could act twice there.
bool mayBeSentAgain(const QByteArray& method)
{
    return method == "GET" || method == "HEAD";
}

// Sends a request that must not reach the hub twice with a body Qt can read only once, unbuffered,
// so Qt's own second send of it fails instead of going out.
QNetworkReply* sendOnce(QNetworkAccessManager& manager, QNetworkRequest request, const HubHttpRequest& hubRequest)
{
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, hubRequest.body.size());
    auto* body = new OnceReadBody(hubRequest.body, nullptr);
    QNetworkReply* reply = manager.sendCustomRequest(request, hubRequest.method, body);
    body->setParent(reply);
    return reply;
}

int idleTimeout(const QNetworkRequest& request, const HubSession& session)
{
    const int sessionTimeout = static_cast<int>(session.idleTimeout().count());
    const int own = request.transferTimeout();
    return own > 0 ? std::min(own, sessionTimeout) : sessionTimeout;
}

}  // namespace

void OwnedReplyDeleter::operator()(QNetworkReply* reply) const
{
    abortRunning(*reply);
    // At once, not later: until a later deletion, Qt's network thread could still deliver to the
    // aborted reply what it sent before it saw the abort, a second error. Owners are coroutines,
    // which resume on a turn of their own, never inside one of the reply's signals.
    delete reply;
}

void HubTransport::prepare(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
}

OwnedReply HubTransport::start(HubSession& session, const HubHttpRequest& hubRequest)
{
    QNetworkRequest request = hubRequest.request;
    prepare(request);
    request.setTransferTimeout(idleTimeout(request, session));
    QNetworkAccessManager& manager = session.manager();
    OwnedReply reply(mayBeSentAgain(hubRequest.method) && hubRequest.body.isEmpty()
                       ? manager.sendCustomRequest(request, hubRequest.method)
                       : sendOnce(manager, std::move(request), hubRequest));
    QNetworkReply* running = reply.get();
    QTimer::singleShot(session.transferLimit(), running, [running] { abortRunning(*running); });
    return reply;
}

std::optional<int> HubTransport::headerStatus(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

int HubTransport::finishedStatus(const QNetworkReply& reply)
{
    const std::optional<int> status = headerStatus(reply);
    if (status && reportsHttpStatus(reply.error()))
        return *status;
    if (reply.error() != QNetworkReply::NoError)
        throw HubTransportError::fromNetworkError(reply.error());
    throw HubError::badResponse();
}
