#pragma once

#include "hub/HubClient.h"
#include "hub/HubError.h"
#include "platform/CancelToken.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class MacDeliveryKey;

// The hub calls of message images: the bytes of an attachment image, from the hub's asset store
// or relayed in chunks from an agent's workspace, and the upload of a reply's photos. No fetch
// yields more than AttachmentByteLimit bytes, and nothing is retried.
class HubAttachmentCalls final {
public:
    static constexpr qint64 AttachmentByteLimit = 10'485'760;
    // The hub cuts an attachment into chunks of this many bytes; a shorter one is the last.
    static constexpr qint64 FullChunkBytes = 196'608;
    static constexpr int MaximumChunkRequests = 64;
    // A full chunk's reply: its Base64 text (262,144 characters) and the record's other keys.
    static constexpr qint64 ChunkReplyLimit = 307'200;
    static constexpr qint64 PhotoReplyLimit = 32'768;

    // An asset id: 1 to 128 user-perceived characters, each scalar a letter, mark or digit, or "_"
    // or "-".
    static bool isAllowedAssetID(const QString& id);

    // GET "/v1/assets/<id>" on the client's session or the shared 15 s one, streamed. A refused id
    // throws HubError (badResponse) unsent. 401: HubError unauthorized; any status but 200:
    // HubError http with that status and no message, the body unread; a 200 declaring or sending
    // more than AttachmentByteLimit bytes: HubError badResponse, the transfer aborted at once.
    // Transport failures and cancellation (which aborts the transfer) pass through.
    static QCoro::Task<QByteArray> asset(HubClient client, QString id, CancelToken token = {});

    // The attachment `ref` of a workspace thread, fetched chunk after chunk (GET
    // "/v1/z5/attachment?offset=…&origin=…&ref=…&thread=…", each reply at most ChunkReplyLimit
    // bytes) until an empty chunk, until `size` bytes arrived when the size is known (1 or more),
    // else until a chunk shorter than FullChunkBytes, or a 404 after some bytes arrived; at most
    // MaximumChunkRequests requests. Throws HubError badResponse for a chunk of another thread,
    // ref or offset or with bad Base64, more than AttachmentByteLimit bytes in all, nothing
    // received, or fewer bytes than a known size; the DecodeError of a reply that is no chunk;
    // the sender's errors; CancellationError before a request once the token is cancelled.
    static QCoro::Task<QByteArray> attachment(HubClient client, QString origin, QString thread, QString ref,
                                              std::optional<qint64> size, CancelToken token = {});
    // The bytes of one chunk reply for the request at `offset`: throws the DecodeError of a reply
    // that is no chunk, HubError badResponse for a chunk of another thread, ref or offset, or bad
    // Base64.
    static QByteArray acceptedChunk(const QByteArray& reply, const QString& thread, const QString& ref,
                                    qint64 offset);

    // POST the JPEGs of one message to the thread: "/v1/cards/photo" for a thread id starting
    // with "mcp:", else "/v1/z5/photo"; one JPEG as "image", two to four as "images" (Base64), the
    // caption (cleaned, trimmed) as "text", the attempt, "confirmed" when set, and the key as
    // Idempotency-Key, on the client's session or the shared 45 s one, sent once. Refused unsent
    // without one to four JPEGs (HubError http 400, empty message). Throws photoReplyError's
    // failures; transport failures pass through unchanged.
    static QCoro::Task<> sendPhotos(HubClient client, QString origin, QString thread, QString caption,
                                    QList<QByteArray> jpegs, QString attempt, bool confirmed,
                                    std::shared_ptr<MacDeliveryKey> key);
    // What a photo upload's reply means: nothing for a 2xx; HubError unauthorized for 401;
    // confirmationRequired for 409 with the reason "confirmation_required"; else http with the
    // status and the reason, cleaned (empty without one). The reason is the JSON object's "code"
    // when it is a text, else its "error" when that is.
    static std::optional<HubError> photoReplyError(int status, const QByteArray& body);
};
