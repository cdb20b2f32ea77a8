/*
 * Serves scripted HTTP replies on a loopback port from the event loop and records what it
 * receives. Bytes from a socket pass through its connection's parser; each request gets its reply
 * from the routes at once and joins a queue that is written out one exchange at a time. A reply
 * may instead be held until released, or open an event stream that stays in flight until either
 * side ends it. Connections are found by id, and delayed work looks the id up again because a
 * connection can vanish between steps.
 */
#include "support/TestHub.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <stdexcept>

#include <sys/socket.h>

using namespace Qt::StringLiterals;

// One accepted connection. Its exchanges are answered strictly in order; the front one is in
// flight while `answering` is set.
struct TestHub::Connection {
    // The reply is chosen when the request is read, so routes added later do not change an
    // exchange already waiting in the queue.
    struct Exchange {
        HubRequest request;
        HubReply reply;
        bool keepAlive = true;
    };

    int id = 0;
    QTcpSocket* socket = nullptr;
    HttpRequestParser parser;
    std::deque<Exchange> exchanges;
    bool answering = false;
    bool held = false;
    bool stream = false;
    bool closing = false;  // the hub is closing it
};

HubRoute::HubRoute(QByteArray method, QString path, bool pathIsPrefix)
    : m_method(std::move(method))
    , m_path(std::move(path))
    , m_pathIsPrefix(pathIsPrefix)
{
}

HubRoute& HubRoute::when(std::function<bool(const HubRequest&)> predicate)
{
    m_predicate = std::move(predicate);
    return *this;
}

HubRoute& HubRoute::reply(const HubReply& reply)
{
    m_replies.append(reply);
    return *this;
}

HubRoute& HubRoute::answer(std::function<HubReply(const HubRequest&)> answer)
{
    m_answer = std::move(answer);
    return *this;
}

bool HubRoute::matches(const HubRequest& request) const
{
    const bool pathMatches = m_pathIsPrefix ? request.path.startsWith(m_path) : request.path == m_path;
    // A route with neither a reply nor an answer set never matches, so the request goes on to
    // older routes. The predicate runs last, only once method and path fit.
    return request.method == m_method && pathMatches && (!m_replies.isEmpty() || m_answer)
        && (!m_predicate || m_predicate(request));
}

HubReply HubRoute::nextReply(const HubRequest& request)
{
    if (m_answer)
        return m_answer(request);
    // The last reply repeats: with two replies, successive requests get the first, the second, the
    // second again. matches() has ensured that the list is not empty.
    return m_replies[std::min(m_answered++, m_replies.size() - 1)];
}

TestHub::TestHub(QObject* parent)
    : TestHub(0, parent)
{
}

TestHub::TestHub(quint16 port, QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, which port() then reports.
    if (!m_server->listen(QHostAddress::LocalHost, port))
        throw std::runtime_error("test hub cannot listen: " + m_server->errorString().toStdString());
    connect(m_server, &QTcpServer::newConnection, this, &TestHub::accept);
}

TestHub::~TestHub()
{
    for (const auto& [id, connection] : m_connections) {
        // Disconnecting first keeps abort() from running the disconnected handler, which would
        // erase from the map during this loop.
        connection->socket->disconnect(this);
        connection->socket->abort();
    }
}

QUrl TestHub::baseUrl() const
{
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(u"127.0.0.1"_s);
    url.setPort(port());
    return url;
}

QUrl TestHub::url(const QString& pathAndQuery) const
{
    return QUrl(baseUrl().toString() + pathAndQuery);
}

quint16 TestHub::port() const
{
    return m_server->serverPort();
}

HubRoute& TestHub::on(const QByteArray& method, const QString& path)
{
    // replyTo() searches from the front, so a route added later overrides an earlier one for the
    // same request.
    m_routes.push_front(HubRoute(method, path, false));
    return m_routes.front();
}

HubRoute& TestHub::onPrefix(const QByteArray& method, const QString& prefix)
{
    m_routes.push_front(HubRoute(method, prefix, true));
    return m_routes.front();
}

const HubRequest& TestHub::firstRequest() const
{
    if (m_requests.isEmpty())
        throw std::runtime_error("the hub received no request");
    return m_requests.first();
}

const HubRequest& TestHub::lastRequest() const
{
    if (m_requests.isEmpty())
        throw std::runtime_error("the hub received no request");
    return m_requests.last();
}

QList<HubRequest> TestHub::requests(QByteArrayView method, QStringView path) const
{
    QList<HubRequest> matching;
    for (const HubRequest& request : m_requests) {
        if (request.method == method && request.path == path)
            matching.append(request);
    }
    return matching;
}

qsizetype TestHub::heldCount() const
{
    return std::count_if(m_connections.begin(), m_connections.end(),
                         [](const auto& entry) { return entry.second->held; });
}

void TestHub::releaseHeld()
{
    releaseHeld([](const HubRequest&) { return true; });
}

void TestHub::releaseHeld(const std::function<bool(const HubRequest&)>& which)
{
    QList<int> held;
    for (const auto& [id, connection] : m_connections) {
        // A held connection keeps its waiting exchange at the front, so front() exists here.
        if (connection->held && which(connection->exchanges.front().request))
            held.append(id);
    }
    // Writing may close a connection, so each is looked up again.
    for (int id : held) {
        if (const auto found = m_connections.find(id); found != m_connections.end())
            writeReply(*found->second);
    }
}

qsizetype TestHub::openStreamCount() const
{
    return std::count_if(m_connections.begin(), m_connections.end(), [](const auto& entry) {
        return entry.second->stream && !entry.second->closing;
    });
}

template<typename Action>
void TestHub::forEachStream(Action action)
{
    // The ids are collected first because an action may close its connection and so change the
    // map.
    QList<int> streams;
    for (const auto& [id, connection] : m_connections) {
        if (connection->stream && !connection->closing)
            streams.append(id);
    }
    for (int id : streams) {
        if (const auto found = m_connections.find(id); found != m_connections.end())
            action(*found->second);
    }
}

int TestHub::pushEvent(const QByteArray& frame)
{
    if (frame.isEmpty())
        return 0;  // an empty chunk would end the stream's body
    int written = 0;
    forEachStream([&](Connection& connection) {
        connection.socket->write(HubReply::chunk(frame));
        ++written;
    });
    return written;
}

void TestHub::cutStreams()
{
    forEachStream([this](Connection& connection) { resetByHub(connection); });
}

void TestHub::endStreams()
{
    forEachStream([this](Connection& connection) {
        // The zero-length chunk completes the chunked body, so the client sees a regular end,
        // unlike after cutStreams().
        connection.socket->write("0\r\n\r\n");
        closeByHub(connection);
    });
}

bool TestHub::waitForRequests(qsizetype count, std::chrono::milliseconds limit)
{
    return spinUntil([&] { return m_requests.size() >= count; }, limit);
}

bool TestHub::waitForStreams(qsizetype count, std::chrono::milliseconds limit)
{
    // Closing a stream does not lower this count, unlike openStreamCount().
    return spinUntil([&] { return m_streamRequests.size() >= count; }, limit);
}

bool TestHub::waitForHeld(qsizetype count, std::chrono::milliseconds limit)
{
    return spinUntil([&] { return heldCount() >= count; }, limit);
}

bool TestHub::waitForClientClose(int connection, std::chrono::milliseconds limit)
{
    return spinUntil([&] { return closedByClient(connection); }, limit);
}

void TestHub::accept()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        const int id = ++m_connectionsAccepted;
        // A reply's head and body go out as written: waiting to coalesce them with the client's
        // delayed acknowledgement costs each request some 40 ms.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto connection = std::make_unique<Connection>();
        connection->id = id;
        connection->socket = socket;
        m_connections.emplace(id, std::move(connection));
        // The handlers capture the id and not the connection, which may be gone by the time they
        // run.
        connect(socket, &QTcpSocket::readyRead, this, [this, id] {
            if (const auto found = m_connections.find(id); found != m_connections.end())
                readFrom(*found->second);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] {
            const auto found = m_connections.find(id);
            if (found == m_connections.end())
                return;
            // Must be read before forget() destroys the connection. Only a close that the hub did
            // not start is recorded and announced.
            const bool byClient = !found->second->closing;
            forget(id);
            if (byClient) {
                m_closedByClient.insert(id);
                Q_EMIT clientClosed(id);
            }
        });
    }
}

void TestHub::readFrom(Connection& connection)
{
    // The socket is drained even while closing, so late bytes are dropped and never become
    // requests.
    const QByteArray bytes = connection.socket->readAll();
    if (connection.closing)
        return;
    // Remembered so that a failure queues its error reply only on the read where it first appears,
    // not again on later ones.
    const bool failedBefore = connection.parser.failure().has_value();
    for (HubRequest& request : connection.parser.feed(bytes)) {
        request.connection = connection.id;
        request.received = std::chrono::steady_clock::now();
        // Recorded before the reply is chosen, so a route's answer function already finds this
        // request as lastRequest().
        m_requests.append(request);
        const bool keepAlive = request.keepsAlive();
        connection.exchanges.push_back({request, replyTo(request), keepAlive});
        Q_EMIT requestReceived(request);
    }
    // The error takes its turn behind the requests parsed before it, and its false keep-alive
    // closes the connection afterwards.
    if (const auto& failure = connection.parser.failure(); failure && !failedBefore)
        connection.exchanges.push_back({{}, HubReply::error(failure->status, u"bad_request"_s, failure->reason), false});
    answerNext(connection);
}

HubReply TestHub::replyTo(const HubRequest& request)
{
    for (HubRoute& route : m_routes) {
        if (route.matches(request))
            return route.nextReply(request);
    }
    const QString line = QString::fromLatin1(request.method) + u' ' + request.path;
    return HubReply::error(404, u"not_found"_s, u"no such route"_s, line);
}

// Each of the writing steps below may close the connection, which destroys it: none of them
// touches the connection after handing it on.
void TestHub::answerNext(Connection& connection)
{
    // Requests sent ahead wait here until finishReply() clears the flag and calls again.
    if (connection.answering || connection.exchanges.empty())
        return;
    connection.answering = true;
    const Connection::Exchange& exchange = connection.exchanges.front();
    // `answering` stays set while the reply is held, so later requests on this connection queue
    // behind it until releaseHeld() writes it.
    if (exchange.reply.isHeld()) {
        connection.held = true;
        Q_EMIT replyHeld(exchange.request);
        return;
    }
    writeReply(connection);
}

void TestHub::writeReply(Connection& connection)
{
    connection.held = false;
    const Connection::Exchange& exchange = connection.exchanges.front();
    // Nothing is written, so the client sees the connection end without a response.
    if (exchange.reply.closesBeforeHeaders()) {
        closeByHub(connection);
        return;
    }
    connection.socket->write(exchange.reply.head(!exchange.keepAlive));
    // A stream never reaches finishReply(): its exchange stays at the front with `answering` set,
    // so requests behind it get no reply.
    if (exchange.reply.isEventStream()) {
        connection.stream = true;
        connection.socket->write(exchange.reply.wireBody());
        m_streamRequests.append(exchange.request);
        Q_EMIT streamOpened(exchange.request);
        return;
    }
    writeBody(connection, exchange.reply.wireBody());
}

void TestHub::writeBody(Connection& connection, QByteArray wire)
{
    // Without a drip the whole body goes out in one write. With a drip of 4 bytes, a 10-byte body
    // goes out as 4, 4 and 2 with a pause between; the step must be positive or the body would
    // never shrink.
    const auto& drip = connection.exchanges.front().reply.dripping();
    const qsizetype now = drip ? std::min(drip->bytes, wire.size()) : wire.size();
    connection.socket->write(wire.left(now));
    wire.remove(0, now);
    if (wire.isEmpty()) {
        finishReply(connection);
        return;
    }
    // The socket is the timer's context, so deleting it drops the pending write. The lookup covers
    // the time when the connection is forgotten but its socket still awaits deletion.
    QTimer::singleShot(drip->every, connection.socket, [this, id = connection.id, wire = std::move(wire)] {
        if (const auto found = m_connections.find(id); found != m_connections.end())
            writeBody(*found->second, wire);
    });
}

void TestHub::finishReply(Connection& connection)
{
    // Moved out before the pop because its flags still decide whether the connection closes.
    const Connection::Exchange done = std::move(connection.exchanges.front());
    connection.exchanges.pop_front();
    connection.answering = false;
    if (done.reply.endsConnection() || !done.keepAlive) {
        closeByHub(connection);
        return;
    }
    answerNext(connection);
}

void TestHub::closeByHub(Connection& connection)
{
    // Set before disconnecting, since the disconnected handler may run inside that call and reads
    // the flag to tell who closed.
    connection.closing = true;
    connection.socket->disconnectFromHost();  // after the written bytes; may destroy the connection
}

// A reset, not a close: after a close at a chunk boundary a client may take the body as complete.
void TestHub::resetByHub(Connection& connection)
{
    connection.closing = true;
    // Hands Qt's buffered bytes to the system, since abort() would discard them.
    connection.socket->flush();
    // Lingering switched on with a zero timeout makes the close send a reset.
    const linger immediately{1, 0};
    ::setsockopt(int(connection.socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
    connection.socket->abort();  // may destroy the connection
}

void TestHub::forget(int connection)
{
    const auto found = m_connections.find(connection);
    // Deletion is deferred because this runs inside the socket's own disconnected signal. The id
    // must still be in the map, as the caller has checked.
    found->second->socket->deleteLater();
    m_connections.erase(found);
}
