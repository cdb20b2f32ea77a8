/*
 * Serves canned replies over TLS or plain TCP, driven by the event loop. Each accepted connection
 * gets a parser of its own; arriving bytes are fed to it, and each request it returns is recorded,
 * announced by requestReceived and then answered with the reply registered for its path. A reply
 * is cut before its first byte, written at once, or sent piecewise by drip(), which schedules its
 * own next step. Connections stay in m_connections until the server is destroyed, and the raw
 * pointers held by the readyRead handlers rely on that.
 */
#include "support/UpdateFeedServer.h"

#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

using namespace Qt::StringLiterals;

namespace {

struct Identity {
    QSslCertificate certificate;
    QSslKey key;
};

// BIO_get_mem_data points into the BIO's own buffer, which has no terminating zero. The copy made
// here, with its explicit size, lets the caller free the BIO afterwards.
QByteArray pemOf(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, size);
}

// A self-signed P-256 certificate for 127.0.0.1, 127.0.0.2 and localhost, valid from an hour ago for a year.
Identity makeIdentity()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows the
    // extension added below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 365L * 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate needs. The name still
    // belongs to the certificate and is not freed separately.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1,IP:127.0.0.2,DNS:localhost");
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    X509_add_ext(certificate, names, -1);
    X509_EXTENSION_free(names);
    // The signature covers the fields set above, so signing has to come last; a later change would
    // invalidate it.
    X509_sign(certificate, key, EVP_sha256());

    BIO* certificateBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certificateBio, certificate);
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    // Qt parses its own copies of the PEM text, so the OpenSSL objects can be freed once this is
    // built.
    Identity identity{QSslCertificate(pemOf(certificateBio)), QSslKey(pemOf(keyBio), QSsl::Ec)};
    BIO_free(certificateBio);
    BIO_free(keyBio);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return identity;
}

// Made on first use and kept for the life of the process, so every TLS server here presents the
// same certificate that certificate() and trustingConfiguration() hand to clients.
const Identity& identity()
{
    static const Identity made = makeIdentity();
    return made;
}

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
    case 302:
    case 307:
        return "Redirect";
    case 304:
        return "Not Modified";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

}  // namespace

struct UpdateFeedServer::Connection {
    QTcpSocket* socket = nullptr;
    HttpRequestParser parser;
};

FeedReply FeedReply::json(QByteArray body)
{
    FeedReply reply;
    reply.body = std::move(body);
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

// The body stays empty, so answer() declares Content-Length: 0 for it.
FeedReply FeedReply::redirect(const QByteArray& location, int status)
{
    FeedReply reply;
    reply.status = status;
    reply.headers = {{"Location", location}};
    return reply;
}

UpdateFeedServer::UpdateFeedServer(Transport transport, const QHostAddress& address, quint16 port, QObject* parent)
    : QObject(parent), m_transport(transport)
{
    if (transport == Transport::tls) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(identity().certificate);
        configuration.setPrivateKey(identity().key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // This signal comes once a socket is in the pending queue, which for QSslServer is after the
    // TLS handshake; newConnection could come before nextPendingConnection() has anything to
    // return. Port 0 lets the system choose a free port, which port() reads back.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &UpdateFeedServer::accept);
    if (!m_server->listen(address, port))
        qFatal("the update feed server cannot listen: %s", qPrintable(m_server->errorString()));
}

// accept() took the sockets away from their parent, so they are deleted here. Timers of unfinished
// drips end with this object, their context.
UpdateFeedServer::~UpdateFeedServer()
{
    for (const auto& connection : std::as_const(m_connections))
        delete connection->socket;
}

QString UpdateFeedServer::origin() const
{
    return (m_transport == Transport::tls ? u"https://"_s : u"http://"_s) + m_server->serverAddress().toString() + u':' +
           QString::number(port());
}

QUrl UpdateFeedServer::url(const QString& path) const
{
    return QUrl(origin() + path);
}

quint16 UpdateFeedServer::port() const
{
    return m_server->serverPort();
}

// A second reply for the same path replaces the first. The lookup happens when a request is
// answered, so a drip already under way keeps its old body.
void UpdateFeedServer::on(const QString& path, FeedReply reply)
{
    m_replies.insert(path, std::move(reply));
}

const QSslCertificate& UpdateFeedServer::certificate()
{
    return identity().certificate;
}

QSslConfiguration UpdateFeedServer::trustingConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the CA list rather than adding to it, so the system's authorities are not trusted
    // with this configuration.
    configuration.setCaCertificates({certificate()});
    return configuration;
}

void UpdateFeedServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // The socket comes as a child of the server; without a parent its one owner is our
        // destructor.
        socket->setParent(nullptr);
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        m_connections.append(connection);
        Connection* raw = connection.get();
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { readFrom(*raw); });
        // Bytes may have arrived before the handler was connected, and readyRead is not repeated
        // for them.
        readFrom(*raw);
    }
}

// One read may complete no request, one or several. Each is recorded before the signal and
// answered after it, so a directly connected slot already finds it in requests() and can still
// register its reply with on().
void UpdateFeedServer::readFrom(Connection& connection)
{
    const QList<HubRequest> requests = connection.parser.feed(connection.socket->readAll());
    for (const HubRequest& request : requests) {
        m_requests.append(request);
        Q_EMIT requestReceived(request);
        answer(connection, request);
    }
}

void UpdateFeedServer::answer(Connection& connection, const HubRequest& request)
{
    FeedReply notFound;
    notFound.status = 404;
    const FeedReply reply = m_replies.value(request.path, notFound);
    QTcpSocket* socket = connection.socket;
    if (reply.cut) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonOf(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // With a 10-byte body and a declaredLength of 20 the header says 20, and the client waits for
    // 10 bytes that never come. With `undeclared` set, declaredLength is ignored.
    if (!reply.undeclared)
        head += "Content-Length: " + QByteArray::number(reply.declaredLength.value_or(reply.body.size())) + "\r\n";
    head += "\r\n";
    socket->write(head);
    if (reply.dripBytes <= 0) {
        socket->write(reply.body);
        // disconnectFromHost() lets the bytes already written go out before it closes, unlike the
        // abort() above.
        if (reply.closeAfterBody)
            socket->disconnectFromHost();
        return;
    }
    // drip() needs the shared pointer to take a weak one from, so the owner of this reference is
    // looked up. The first piece is written within this call.
    for (const auto& held : std::as_const(m_connections)) {
        if (held.get() == &connection)
            drip(held, reply.body, reply.dripBytes, reply.dripEvery, reply.closeAfterBody);
    }
}

// Writes one piece and schedules the rest. A 10-byte body in steps of 4 goes out as 4, 4 and 2
// bytes at 0, 100 and 200 ms with the default interval; the call at 300 ms finds nothing left and
// closes if asked to. It stops early when the client has gone.
void UpdateFeedServer::drip(const std::shared_ptr<Connection>& connection, QByteArray rest, int step,
                            std::chrono::milliseconds every, bool closeAfter)
{
    if (connection->socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (rest.isEmpty()) {
        if (closeAfter)
            connection->socket->disconnectFromHost();
        return;
    }
    connection->socket->write(rest.first(std::min<qsizetype>(step, rest.size())));
    rest.remove(0, step);
    // The timer holds the connection weakly, so a waiting step does not keep it alive.
    QTimer::singleShot(every, this, [this, weak = std::weak_ptr(connection), rest, step, every, closeAfter] {
        if (const auto held = weak.lock())
            drip(held, rest, step, every, closeAfter);
    });
}
