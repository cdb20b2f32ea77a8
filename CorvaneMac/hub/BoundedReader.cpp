#include "hub/BoundedReader.h"

#include "hub/HubError.h"
#include "hub/HubRequestBuilder.h"
#include "hub/HubSession.h"
#include "hub/HubTransport.h"
#include "hub/ReplyProgress.h"
#include "platform/SignalWait.h"

#include <QNetworkReply>

using namespace Qt::StringLiterals;

namespace {

constexpr int Ok = 200;
constexpr int Unauthorized = 401;

// The reply's MIME type without parameters, lower-cased.
QString mimeType(const QNetworkReply& reply)
{
    const QByteArray type = reply.rawHeader("Content-Type").split(';').constFirst();
    return QString::fromLatin1(type).trimmed().toLower();
}

bool isJsonType(const QString& type)
{
    return type == "application/json"_L1 || (type.startsWith("application/"_L1) && type.endsWith("+json"_L1));
}

bool isM4aType(const QString& type)
{
    return type == "audio/mp4"_L1 || type == "audio/x-m4a"_L1;
}

bool readsOnlyOk(BoundedReader::Accepts accepts)
{
    return accepts == BoundedReader::Accepts::onlyOk || accepts == BoundedReader::Accepts::m4aSample;
}

bool isAcceptedType(const QString& type, BoundedReader::Accepts accepts)
{
    switch (accepts) {
    case BoundedReader::Accepts::json:
        return isJsonType(type);
    case BoundedReader::Accepts::anyType:
    case BoundedReader::Accepts::onlyOk:
        return true;
    case BoundedReader::Accepts::m4aSample:
        return isM4aType(type);
    }
    return false;
}

bool declaresMoreThan(const QNetworkReply& reply, qint64 limit)
{
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && length.toLongLong() > limit;
}

// Reads what has arrived into the body; throws once a byte lies beyond the limit.
void takeArrived(QNetworkReply& reply, QByteArray& body, qint64 limit)
{
    const qint64 room = limit - body.size();
    if (room > 0)
        body.append(reply.read(room));
    if (reply.bytesAvailable() > 0)
        throw HubError::badResponse();
}

// Judges the headers once the status is known: true for a reply returned unread, a 401 or,
// when only a 200 is read, any other status.
bool isReturnedUnread(const QNetworkReply& reply, int status, qint64 limit, BoundedReader::Accepts accepts)
{
    if (status == Unauthorized || (readsOnlyOk(accepts) && status != Ok))
        return true;
    if (!isAcceptedType(mimeType(reply), accepts) || declaresMoreThan(reply, limit))
        throw HubError::badResponse();
    return false;
}

// JSON text is UTF-8; a reply that breaks that loses the broken characters, not the whole reply.
QByteArray withValidUtf8(QByteArray body)
{
    if (QByteArrayView(body).isValidUtf8())
        return body;
    return QString::fromUtf8(body).toUtf8();
}

BoundedReply finishedReply(const QNetworkReply& reply, QByteArray body, int status, BoundedReader::Accepts accepts)
{
    // Files of the asset store come back byte for byte, whatever they are typed as.
    if (accepts != BoundedReader::Accepts::onlyOk && isJsonType(mimeType(reply)))
        body = withValidUtf8(std::move(body));
    return {std::move(body), status};
}

}  // namespace

QCoro::Task<BoundedReply> BoundedReader::read(std::shared_ptr<HubSession> session, HubHttpRequest request,
                                              qint64 limit, CancelToken token, Accepts accepts)
{
    const OwnedReply reply = HubTransport::start(*session, request);
    // Qt stops reading from the socket once it holds this much and nobody has read it.
    reply->setReadBufferSize(limit + 1);
    const ReplyProgress progress(reply.get());
    bool headersJudged = false;
    QByteArray body;
    while (true) {
        // Headers are judged before anything else, also when the transfer broke off after them.
        if (const std::optional<int> status = HubTransport::headerStatus(*reply); status && !headersJudged) {
            if (isReturnedUnread(*reply, *status, limit, accepts))
                co_return BoundedReply{{}, *status};
            headersJudged = true;
        }
        if (reply->isFinished()) {
            const int status = HubTransport::finishedStatus(*reply);
            takeArrived(*reply, body, limit);
            co_return finishedReply(*reply, std::move(body), status, accepts);
        }
        if (headersJudged)
            takeArrived(*reply, body, limit);
        if (co_await SignalWait(&progress, &ReplyProgress::progressed, token) != SignalWait::End::Emitted)
            throw CancellationError();
    }
}
