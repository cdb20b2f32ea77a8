#pragma once

#include "support/HttpRequestParser.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

// What the feed server answers on one path, with the faults the update tests need.
struct FeedReply {
    int status = 200;
    QByteArray body;
    HttpHeaders headers;  // besides Content-Length and Connection
    // The length declared; none: the body's own. With `undeclared` nothing is declared and the
    // connection stays open after the body, so only a byte count can end the read.
    std::optional<qint64> declaredLength;
    bool undeclared = false;
    // The body goes out this many bytes at a time, one step every `dripEvery`; 0: all at once.
    int dripBytes = 0;
    std::chrono::milliseconds dripEvery{100};
    // The connection closes as soon as the request is read, before any reply byte.
    bool cut = false;
    // The connection closes once the body is out; with `undeclared` that is where the body ends.
    bool closeAfterBody = false;

    static FeedReply json(QByteArray body);
    static FeedReply redirect(const QByteArray& location, int status = 302);
};

// A local HTTP server for the update feed, over TLS (a certificate for 127.0.0.1, 127.0.0.2 and
// localhost that it signs itself) or plain. On 127.0.0.2 it stands for a download host that is not
// loopback to the address rules, which know only 127.0.0.1, localhost and ::1. Paths without a reply answer 404. It records every request with
// its exact headers.
class UpdateFeedServer final : public QObject {
    Q_OBJECT

public:
    enum class Transport { tls, plain };

    static inline const QHostAddress OtherHost{QStringLiteral("127.0.0.2")};

    explicit UpdateFeedServer(Transport transport = Transport::tls, const QHostAddress& address = QHostAddress::LocalHost,
                              quint16 port = 0, QObject* parent = nullptr);
    ~UpdateFeedServer() override;

    // "https://<address>:<port>" (or http), no trailing slash.
    QString origin() const;
    QUrl url(const QString& path) const;
    quint16 port() const;

    void on(const QString& path, FeedReply reply);
    const QList<HubRequest>& requests() const { return m_requests; }

    // The certificate the server presents.
    static const QSslCertificate& certificate();
    // A client configuration that trusts that certificate.
    static QSslConfiguration trustingConfiguration();

Q_SIGNALS:
    void requestReceived(const HubRequest& request);

private:
    struct Connection;

    void accept();
    void readFrom(Connection& connection);
    void answer(Connection& connection, const HubRequest& request);
    void drip(const std::shared_ptr<Connection>& connection, QByteArray rest, int step, std::chrono::milliseconds every,
              bool closeAfter);

    Transport m_transport;
    std::unique_ptr<QTcpServer> m_server;
    QHash<QString, FeedReply> m_replies;
    QList<HubRequest> m_requests;
    QList<std::shared_ptr<Connection>> m_connections;
};
