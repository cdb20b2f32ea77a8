#include "support/HttpRequestParser.h"

#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MaxHeadBytes = 64 * 1024;
constexpr qsizetype MaxBodyBytes = 16 * 1024 * 1024;

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Whether a comma-separated header value such as "keep-alive, Upgrade" lists the token.
bool listsToken(const std::optional<QByteArray>& value, QByteArrayView token)
{
    if (!value)
        return false;
    const QList<QByteArray> items = value->split(',');
    return std::any_of(items.begin(), items.end(), [token](const QByteArray& item) {
        return item.trimmed().compare(token, Qt::CaseInsensitive) == 0;
    });
}

void decodeTarget(HubRequest& request)
{
    const qsizetype mark = request.target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(request.target.left(mark < 0 ? request.target.size() : mark));
    if (mark < 0)
        return;
    const QUrlQuery query(QString::fromUtf8(request.target.mid(mark + 1)));
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        request.query.append({key, value});
}

// The body length the headers declare: 0 without Content-Length; none when the declarations are
// unreadable or disagree.
std::optional<qsizetype> declaredBodyLength(const HubRequest& request)
{
    std::optional<qsizetype> length;
    for (const auto& [name, value] : request.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& item : value.split(',')) {
            const QByteArray digits = item.trimmed();
            bool ok = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) {
                return c >= '0' && c <= '9';
            });
            const qsizetype parsed = ok ? digits.toLongLong(&ok) : 0;
            if (!ok || (length && *length != parsed))
                return std::nullopt;
            length = parsed;
        }
    }
    return length.value_or(0);
}

}  // namespace

std::optional<QByteArray> findHeader(const HttpHeaders& headers, QByteArrayView name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<QByteArray> HubRequest::header(QByteArrayView name) const
{
    return findHeader(headers, name);
}

std::optional<QString> HubRequest::queryItem(QStringView key) const
{
    for (const auto& [itemKey, value] : query) {
        if (itemKey == key)
            return value;
    }
    return std::nullopt;
}

bool HubRequest::keepsAlive() const
{
    const auto connection = header("Connection");
    if (version == "HTTP/1.0")
        return listsToken(connection, "keep-alive");
    return !listsToken(connection, "close");
}

QList<HubRequest> HttpRequestParser::feed(QByteArrayView bytes)
{
    QList<HubRequest> done;
    if (m_failure)
        return done;
    m_buffer.append(bytes);
    while (!m_failure) {
        if (!m_request && !readHead())
            break;
        if (!readBody(done))
            break;
    }
    return done;
}

bool HttpRequestParser::readHead()
{
    // Empty lines before a request line are tolerated, as HTTP asks of servers.
    qsizetype start = 0;
    while (start < m_buffer.size() && (m_buffer[start] == '\r' || m_buffer[start] == '\n'))
        ++start;
    m_buffer.remove(0, start);

    QList<QByteArray> lines;
    qsizetype position = 0;
    while (true) {
        const qsizetype end = m_buffer.indexOf('\n', position);
        if (end < 0 || end >= MaxHeadBytes) {
            if (m_buffer.size() >= MaxHeadBytes)
                fail(431, u"request head too large"_s);
            return false;
        }
        QByteArray line = m_buffer.mid(position, end - position);
        if (line.endsWith('\r'))
            line.chop(1);
        position = end + 1;
        if (line.isEmpty())
            break;
        lines.append(line);
    }
    m_buffer.remove(0, position);

    const QList<QByteArray> parts = lines.takeFirst().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') || !parts[2].startsWith("HTTP/")) {
        fail(400, u"malformed request line"_s);
        return false;
    }
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") {
        fail(505, u"unsupported HTTP version"_s);
        return false;
    }
    HubRequest request;
    request.method = parts[0];
    request.target = parts[1];
    request.version = parts[2];
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon))) {
            fail(400, u"malformed header line"_s);
            return false;
        }
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    if (request.header("Transfer-Encoding")) {
        fail(501, u"request bodies must declare their length"_s);
        return false;
    }
    const std::optional<qsizetype> length = declaredBodyLength(request);
    if (!length) {
        fail(400, u"unreadable Content-Length"_s);
        return false;
    }
    if (*length > MaxBodyBytes) {
        fail(413, u"request body too large"_s);
        return false;
    }
    decodeTarget(request);
    m_request = std::move(request);
    m_bodyLength = *length;
    return true;
}

bool HttpRequestParser::readBody(QList<HubRequest>& done)
{
    if (m_buffer.size() < m_bodyLength)
        return false;
    m_request->body = m_buffer.left(m_bodyLength);
    m_buffer.remove(0, m_bodyLength);
    done.append(std::move(*m_request));
    m_request.reset();
    return true;
}

void HttpRequestParser::fail(int status, const QString& reason)
{
    m_failure = HttpParseFailure{status, reason};
    m_buffer.clear();
    m_request.reset();
}
