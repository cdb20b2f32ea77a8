#pragma once

#include "support/HttpRequestParser.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <optional>
#include <utility>

class QJsonArray;
class QJsonObject;
class QString;
class QUrl;

// One scripted answer of the test hub, built in steps:
//     HubReply::json(object).header("X-Trace", "1").drip(4, 10ms)
// Unless told otherwise the hub frames the body honestly (Content-Length, or chunks when chunked)
// and keeps the connection for the next request. Replies whose framing cannot be trusted (a lying
// length, a cut body, an event stream) end the connection once written.
class HubReply {
public:
    struct Drip {
        qsizetype bytes = 1;
        std::chrono::milliseconds every{10};
    };

    // A reply with the status and no body.
    static HubReply status(int status);
    // The compact JSON text as body, typed "application/json".
    static HubReply json(const QJsonObject& body, int status = 200);
    static HubReply json(const QJsonArray& body, int status = 200);
    // A hub error body {"code", "error", "detail"}; a key whose text is empty is left out.
    static HubReply error(int status, const QString& code, const QString& error, const QString& detail = {});
    // A 3xx (or any) status with a Location header and no body.
    static HubReply redirect(int status, const QUrl& location);
    // A 200 text/event-stream reply that stays open: its body is what TestHub::pushEvent writes,
    // each push one chunk. A body set here is sent as the first chunk.
    static HubReply eventStream();
    // Closes the connection on receiving the request, without writing a byte.
    static HubReply closeBeforeHeaders();

    // Adds a header line, after those added before; the hub then adds no header of that name.
    HubReply& header(const QByteArray& name, const QByteArray& value);
    // Sets the body and, when given, its Content-Type.
    HubReply& body(const QByteArray& bytes, const QByteArray& contentType = {});
    // Declares this Content-Length whatever the body's size: a lie when they differ.
    HubReply& declaredLength(qint64 length);
    // Sends the body with chunked transfer coding, in chunks of at most this many bytes.
    HubReply& chunked(qsizetype chunkSize);
    // Writes the head at once, then the body bytes on the wire a few at a time.
    HubReply& drip(qsizetype bytes, std::chrono::milliseconds every);
    // Closes the connection after this many body bytes on the wire (chunk framing included).
    HubReply& cutAfter(qsizetype wireBytes);
    // Waits to be answered until the test calls TestHub::releaseHeld.
    HubReply& held();

    int statusCode() const { return m_status; }
    bool isHeld() const { return m_held; }
    bool isEventStream() const { return m_eventStream; }
    bool closesBeforeHeaders() const { return m_closeBeforeHeaders; }
    const std::optional<Drip>& dripping() const { return m_drip; }
    // The status line and headers; `closing` adds "Connection: close" when none was scripted.
    QByteArray head(bool closing) const;
    // The body as it goes on the wire: chunk-framed when chunked, cut when cut.
    QByteArray wireBody() const;
    // Whether the hub closes the connection after writing this reply.
    bool endsConnection() const;

    // One chunk of chunked transfer coding holding the bytes (which must not be empty).
    static QByteArray chunk(QByteArrayView bytes);

private:
    explicit HubReply(int status);
    bool framesBodyWithLength() const;

    int m_status = 200;
    HttpHeaders m_headers;
    QByteArray m_body;
    std::optional<qsizetype> m_chunkSize;
    std::optional<Drip> m_drip;
    std::optional<qsizetype> m_cutAfter;
    bool m_held = false;
    bool m_eventStream = false;
    bool m_closeBeforeHeaders = false;
};
