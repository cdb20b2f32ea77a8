#include "support/HubReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return {};  // the reason phrase may be empty
    }
}

HubReply jsonReply(const QJsonDocument& body, int status)
{
    return HubReply::status(status).body(body.toJson(QJsonDocument::Compact), "application/json");
}

}  // namespace

HubReply::HubReply(int status)
    : m_status(status)
{
}

HubReply HubReply::status(int status)
{
    return HubReply(status);
}

HubReply HubReply::json(const QJsonObject& body, int status)
{
    return jsonReply(QJsonDocument(body), status);
}

HubReply HubReply::json(const QJsonArray& body, int status)
{
    return jsonReply(QJsonDocument(body), status);
}

HubReply HubReply::error(int status, const QString& code, const QString& error, const QString& detail)
{
    QJsonObject body;
    for (const auto& [key, text] : {std::pair{u"code"_s, code}, {u"error"_s, error}, {u"detail"_s, detail}}) {
        if (!text.isEmpty())
            body.insert(key, text);
    }
    return json(body, status);
}

HubReply HubReply::redirect(int status, const QUrl& location)
{
    return HubReply(status).header("Location", location.toEncoded());
}

HubReply HubReply::eventStream()
{
    HubReply reply(200);
    reply.m_eventStream = true;
    reply.m_chunkSize = 0;
    return reply.header("Content-Type", "text/event-stream").header("Cache-Control", "no-cache");
}

HubReply HubReply::closeBeforeHeaders()
{
    HubReply reply(0);
    reply.m_closeBeforeHeaders = true;
    return reply;
}

HubReply& HubReply::header(const QByteArray& name, const QByteArray& value)
{
    m_headers.append({name, value});
    return *this;
}

HubReply& HubReply::body(const QByteArray& bytes, const QByteArray& contentType)
{
    m_body = bytes;
    if (contentType.isEmpty())
        return *this;
    m_headers.removeIf([](const auto& line) { return line.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
    return header("Content-Type", contentType);
}

HubReply& HubReply::declaredLength(qint64 length)
{
    return header("Content-Length", QByteArray::number(length));
}

HubReply& HubReply::chunked(qsizetype chunkSize)
{
    m_chunkSize = chunkSize;
    return *this;
}

HubReply& HubReply::drip(qsizetype bytes, std::chrono::milliseconds every)
{
    m_drip = Drip{std::max<qsizetype>(bytes, 1), every};
    return *this;
}

HubReply& HubReply::cutAfter(qsizetype wireBytes)
{
    m_cutAfter = wireBytes;
    return *this;
}

HubReply& HubReply::held()
{
    m_held = true;
    return *this;
}

QByteArray HubReply::head(bool closing) const
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_status) + ' ' + reasonPhrase(m_status) + "\r\n";
    auto addLine = [&head](const QByteArray& name, const QByteArray& value) {
        head += name + ": " + value + "\r\n";
    };
    for (const auto& [name, value] : m_headers)
        addLine(name, value);
    if (m_chunkSize && !findHeader(m_headers, "Transfer-Encoding"))
        addLine("Transfer-Encoding", "chunked");
    if (framesBodyWithLength() && !findHeader(m_headers, "Content-Length"))
        addLine("Content-Length", QByteArray::number(m_body.size()));
    if (closing && !findHeader(m_headers, "Connection"))
        addLine("Connection", "close");
    return head + "\r\n";
}

QByteArray HubReply::wireBody() const
{
    QByteArray wire;
    if (!m_chunkSize) {
        wire = m_body;
    } else {
        const qsizetype step = *m_chunkSize > 0 ? *m_chunkSize : std::max<qsizetype>(m_body.size(), 1);
        for (qsizetype position = 0; position < m_body.size(); position += step)
            wire += chunk(QByteArrayView(m_body).sliced(position, std::min(step, m_body.size() - position)));
        if (!m_eventStream)
            wire += "0\r\n\r\n";
    }
    if (m_cutAfter)
        wire.truncate(*m_cutAfter);
    return wire;
}

bool HubReply::endsConnection() const
{
    const auto length = findHeader(m_headers, "Content-Length");
    const bool lyingLength = length && (m_chunkSize || *length != QByteArray::number(m_body.size()));
    return m_closeBeforeHeaders || m_cutAfter || m_eventStream || lyingLength;
}

QByteArray HubReply::chunk(QByteArrayView bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes.toByteArray() + "\r\n";
}

bool HubReply::framesBodyWithLength() const
{
    const bool statusHasNoBody = (m_status >= 100 && m_status < 200) || m_status == 204 || m_status == 304;
    return !m_chunkSize && !statusHasNoBody;
}
