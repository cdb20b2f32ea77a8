// Feeds hub replies to the chunk record and its acceptance, and to the judgement of a photo
// upload's reply. A chunk reply may be refused only with a DecodeError (no chunk record) or
// HubError badResponse (another thread, ref or offset, or bad Base64); an accepted chunk holds
// exactly the bytes its Base64 text spells. A photo reply is a success exactly for a 2xx status;
// otherwise a HubError: unauthorized exactly for 401, confirmationRequired only for 409, else
// http with the reply's own status and a cleaned reason of at most 256 characters.
//
// Input: one byte choosing the target, one byte choosing the HTTP status (photo reply) or the
// requested offset (chunk), then the reply body (JSON).

#include "hub/HubAttachmentCalls.h"
#include "hub/HubClientChunk.h"
#include "hub/HubError.h"
#include "hub/JsonReader.h"
#include "platform/TextHelpers.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const int Statuses[] = {200, 201, 204, 299, 302, 400, 401, 403, 404, 409, 413, 422, 429, 500, 503, 600};

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "AttachmentRepliesFuzz: %s\n", what);
        std::abort();
    }
}

bool isCleanedReason(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return graphemeCount(text) <= 256;
}

void chunkReply(const QByteArray& body, qint64 offset)
{
    QByteArray bytes;
    try {
        bytes = HubAttachmentCalls::acceptedChunk(body, u"t1"_s, u"r1"_s, offset);
    } catch (const DecodeError&) {
        return;
    } catch (const HubError& error) {
        check(error.kind() == HubError::Kind::badResponse, "a chunk refused with another hub error");
        return;
    }
    const HubClient::Chunk chunk = HubClient::Chunk::decode(JsonReader::parse(body, "Fuzz"));
    check(!chunk.thread || *chunk.thread == u"t1"_s, "a chunk of another thread accepted");
    check(!chunk.ref || *chunk.ref == u"r1"_s, "a chunk of another ref accepted");
    check(!chunk.offset || *chunk.offset == offset, "a chunk at another offset accepted");
    check(chunk.data.size() % 4 == 0, "unpadded Base64 accepted");
    const qsizetype padding = chunk.data.endsWith(u"=="_s) ? 2 : chunk.data.endsWith(u'=') ? 1 : 0;
    check(bytes.size() == chunk.data.size() / 4 * 3 - padding, "chunk bytes not what the Base64 spells");
    check(QString::fromLatin1(bytes.toBase64()).left(chunk.data.size() - 4) == chunk.data.left(chunk.data.size() - 4),
          "chunk bytes differ from the Base64 text");
}

void photoReply(const QByteArray& body, int status)
{
    const std::optional<HubError> error = HubAttachmentCalls::photoReplyError(status, body);
    const bool success = status >= 200 && status <= 299;
    check(success == !error.has_value(), "success judged by something else than the status");
    if (!error)
        return;
    switch (error->kind()) {
    case HubError::Kind::unauthorized:
        check(status == 401, "unauthorized without a 401");
        break;
    case HubError::Kind::confirmationRequired:
        check(status == 409, "a confirmation asked for without a 409");
        break;
    case HubError::Kind::http:
        check(status != 401 && error->status() == status, "an http error of another status");
        check(isCleanedReason(error->message()), "a reason not cleaned or cut");
        break;
    default:
        check(false, "a photo reply judged as another hub error");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data) + 2, qsizetype(size) - 2);
    if (data[0] % 2 == 0)
        chunkReply(body, qint64(data[1]) * 1000);
    else
        photoReply(body, Statuses[data[1] % std::size(Statuses)]);
    return 0;
}
