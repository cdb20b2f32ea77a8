#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

// Header lines in the order sent, names as spelled.
using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The value of the first header of that name (any case), none when absent.
std::optional<QByteArray> findHeader(const HttpHeaders& headers, QByteArrayView name);

// One HTTP request as the test hub received it. Header names keep their spelling; lookups ignore
// case. The path and query items are percent-decoded; `target` keeps the exact bytes sent.
struct HubRequest {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QString path;
    QList<std::pair<QString, QString>> query;
    HttpHeaders headers;
    QByteArray body;
    int connection = 0;  // which hub connection carried it, counted from 1
    std::chrono::steady_clock::time_point received;  // when the test hub read it whole

    // The first header of that name (any case), none when absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // The first query item with that key, none when absent.
    std::optional<QString> queryItem(QStringView key) const;
    // Whether the client lets the connection carry another request after this one.
    bool keepsAlive() const;
};

// Why bytes could not be read as a request: the status to answer with and a short reason.
struct HttpParseFailure {
    int status = 400;
    QString reason;
};

// Reads HTTP/1.x requests from the bytes of one connection as they arrive, however they are split
// or pipelined. Bodies are framed by Content-Length only; a chunked request body is refused, since
// no hub client sends one. After a failure nothing more is read.
class HttpRequestParser {
public:
    // Appends received bytes; returns the requests they complete, in order.
    QList<HubRequest> feed(QByteArrayView bytes);

    const std::optional<HttpParseFailure>& failure() const { return m_failure; }

private:
    bool readHead();
    bool readBody(QList<HubRequest>& done);
    void fail(int status, const QString& reason);

    QByteArray m_buffer;
    std::optional<HubRequest> m_request;  // head read, body still arriving
    qsizetype m_bodyLength = 0;
    std::optional<HttpParseFailure> m_failure;
};
