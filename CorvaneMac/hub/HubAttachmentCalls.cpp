#include "hub/HubAttachmentCalls.h"

#include "hub/Base64Text.h"
#include "hub/DisplayText.h"
#include "hub/HubClientChunk.h"
#include "hub/HubRecordReads.h"
#include "hub/JsonReader.h"
#include "hub/JsonWriter.h"
#include "hub/TalkRequests.h"
#include "hub/detail/ReplyBody.h"
#include "platform/TextHelpers.h"

#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MaximumAssetIDLength = 128;
constexpr qsizetype MaximumPhotos = 4;

bool isAssetIDScalar(uint scalar)
{
    if (scalar == u'_' || scalar == u'-')
        return true;
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Built outside the coroutine: its initializer list stays out of the coroutine frame.
QString chunkPath(const QString& origin, const QString& thread, const QString& ref, qint64 offset)
{
    return HubRecordReads::z5QueryPath(u"attachment"_s, {{u"offset"_s, QString::number(offset)},
                                                          {u"origin"_s, origin},
                                                          {u"ref"_s, ref},
                                                          {u"thread"_s, thread}});
}

// A 404 after some bytes of an attachment of unknown size: the hub has no more to give.
bool endsTransfer(const HubError& error, bool sizeKnown, qint64 offset)
{
    return error.kind() == HubError::Kind::http && error.status() == 404 && !sizeKnown && offset > 0;
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

QJsonObject photosBody(const QString& origin, const QString& thread, const QString& caption,
                       const QList<QByteArray>& jpegs, const QString& attempt, bool confirmed)
{
    JsonWriter body;
    body.put("origin", origin).put("thread", thread);
    body.put("text", trimmedWhiteSpaceAndNewlines(sanitizedDisplayText(caption))).put("attempt", attempt);
    if (jpegs.size() == 1) {
        body.put("image", QString::fromLatin1(jpegs.first().toBase64()));
    } else {
        QJsonArray images;
        for (const QByteArray& jpeg : jpegs)
            images.append(QString::fromLatin1(jpeg.toBase64()));
        body.put("images", images);
    }
    if (confirmed)
        body.put("confirmed", true);
    return body.object();
}

}  // namespace

bool HubAttachmentCalls::isAllowedAssetID(const QString& id)
{
    if (id.isEmpty() || graphemeCount(id) > MaximumAssetIDLength)
        return false;
    const QList<uint> scalars = id.toUcs4();
    return std::all_of(scalars.cbegin(), scalars.cend(), isAssetIDScalar);
}

QCoro::Task<QByteArray> HubAttachmentCalls::asset(HubClient client, QString id, CancelToken token)
{
    if (!isAllowedAssetID(id))
        throw HubError::badResponse();
    HubHttpRequest request = client.makeRequest("GET", u"/v1/assets/"_s + id);
    const BoundedReply reply = co_await client.fetch(std::move(request), AttachmentByteLimit, false,
                                                     BoundedReader::Accepts::onlyOk, std::move(token));
    if (reply.status == 401)
        throw HubError::unauthorized();
    if (reply.status != 200)
        throw HubError::http(reply.status, QString());
    QByteArray body = reply.body;  // a task's promise moves from what it returns
    co_return body;
}

QCoro::Task<QByteArray> HubAttachmentCalls::attachment(HubClient client, QString origin, QString thread, QString ref,
                                                       std::optional<qint64> size, CancelToken token)
{
    // A size below 1 says nothing: the chunks' lengths tell where the attachment ends.
    const bool sizeKnown = size && *size >= 1;
    QByteArray received;
    qint64 offset = 0;
    for (int request = 1;; ++request) {
        token.throwIfCancelled();
        QByteArray reply;
        try {
            reply = co_await client.send(client.makeRequest("GET", chunkPath(origin, thread, ref, offset)), false,
                                         token, ChunkReplyLimit);
        } catch (const HubError& error) {
            if (!endsTransfer(error, sizeKnown, offset))
                throw;
            break;
        }
        const QByteArray chunk = acceptedChunk(reply, thread, ref, offset);
        if (chunk.isEmpty())
            break;
        if (received.size() + chunk.size() > AttachmentByteLimit)
            throw HubError::badResponse();
        received.append(chunk);
        if (sizeKnown ? received.size() >= *size : chunk.size() < FullChunkBytes)
            break;
        if (request == MaximumChunkRequests)
            break;
        offset += chunk.size();
    }
    // An attachment cut short is no image: a known size must be reached.
    if (received.isEmpty() || (sizeKnown && received.size() < *size))
        throw HubError::badResponse();
    co_return received;
}

QByteArray HubAttachmentCalls::acceptedChunk(const QByteArray& reply, const QString& thread, const QString& ref,
                                             qint64 offset)
{
    const HubClient::Chunk chunk = HubClient::Chunk::decode(JsonReader::parse(reply, "HubClient.Chunk"));
    if ((chunk.thread && *chunk.thread != thread) || (chunk.ref && *chunk.ref != ref)
        || (chunk.offset && *chunk.offset != offset))
        throw HubError::badResponse();
    std::optional<QByteArray> bytes = strictBase64Decoded(chunk.data);
    if (!bytes)
        throw HubError::badResponse();
    return std::move(*bytes);
}

QCoro::Task<> HubAttachmentCalls::sendPhotos(HubClient client, QString origin, QString thread, QString caption,
                                             QList<QByteArray> jpegs, QString attempt, bool confirmed,
                                             std::shared_ptr<MacDeliveryKey> key)
{
    if (jpegs.isEmpty() || jpegs.size() > MaximumPhotos)
        throw HubError::http(400, QString());
    const QString path = thread.startsWith("mcp:"_L1) ? u"/v1/cards/photo"_s : u"/v1/z5/photo"_s;
    HubHttpRequest request =
        client.makeRequest("POST", path, photosBody(origin, thread, caption, jpegs, attempt, confirmed));
    setDeliveryKey(request, *key);
    // Read to its end once sent: an upload that reached the hub is never cut off halfway.
    const BoundedReply reply = co_await client.fetch(std::move(request), PhotoReplyLimit, true,
                                                     BoundedReader::Accepts::anyType);
    if (const std::optional<HubError> error = photoReplyError(reply.status, reply.body))
        throw *error;
}

std::optional<HubError> HubAttachmentCalls::photoReplyError(int status, const QByteArray& body)
{
    if (isSuccess(status))
        return std::nullopt;
    if (status == 401)
        return HubError::unauthorized();
    const std::optional<QJsonObject> object = replyObject(body);
    std::optional<QString> reason = object ? textValue(*object, "code"_L1) : std::nullopt;
    if (object && !reason)
        reason = textValue(*object, "error"_L1);
    if (status == 409 && reason == u"confirmation_required"_s)
        return HubError::confirmationRequired();
    return replyHttpError(status, reason);
}
