#pragma once

#include "platform/CancelToken.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <memory>

class HubSession;
struct HubHttpRequest;

// A reply read by the bounded reader: its body (at most the limit) and its HTTP status, which the
// caller judges itself.
struct BoundedReply {
    QByteArray body;
    int status = 0;
};

// Reads a hub reply as a stream without ever holding more than a byte limit. The headers are
// judged before any body byte is read: a 401 comes back at once with an empty body (as does any
// status but 200 when only a 200 is read); otherwise a reply read as JSON must be typed
// "application/json" or "application/...+json" (parameters aside, any case, error statuses
// included), and no reply may declare a length over the limit. A body that grows past the limit
// is refused as soon as the first byte over it arrives. Every refusal aborts the transfer and
// throws HubError (badResponse); transfer failures throw HubTransportError, a cancelled token
// CancellationError. A body typed as JSON (unless only a 200 is read) comes back as valid UTF-8:
// each invalid sequence is replaced by U+FFFD, as the event stream does, so one bad byte costs one
// character instead of the whole reply.
class BoundedReader final {
public:
    enum class Accepts {
        json,     // only replies typed as JSON (the reads of records)
        anyType,  // any type (the sender, whose callers may fetch other media)
        onlyOk,   // any type, and only a 200 reply is read (files of the asset store)
        // a voice sample: only a 200 reply is read, and it must be typed "audio/mp4" or
        // "audio/x-m4a"
        m4aSample,
    };

    static QCoro::Task<BoundedReply> read(std::shared_ptr<HubSession> session, HubHttpRequest request,
                                          qint64 limit, CancelToken token, Accepts accepts = Accepts::json);
};
