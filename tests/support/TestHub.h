#pragma once

#include "support/HttpRequestParser.h"
#include "support/HubReply.h"
#include "support/WaitUntil.h"

#include <QObject>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>

class QTcpServer;

// The answers of one method and path, in order; the last answer repeats.
class HubRoute {
public:
    // Matches only requests that also satisfy the predicate (a query item, a header ...).
    HubRoute& when(std::function<bool(const HubRequest&)> predicate);
    // Adds the answer to the call after those scripted before.
    HubRoute& reply(const HubReply& reply);
    // Answers every matching request with what the function makes of it, in place of scripted
    // replies: a peer whose answer depends on the request (its key, its body).
    HubRoute& answer(std::function<HubReply(const HubRequest&)> answer);

private:
    friend class TestHub;
    HubRoute(QByteArray method, QString path, bool pathIsPrefix);
    bool matches(const HubRequest& request) const;
    HubReply nextReply(const HubRequest& request);

    QByteArray m_method;
    QString m_path;
    bool m_pathIsPrefix = false;
    std::function<HubReply(const HubRequest&)> m_answer;
    std::function<bool(const HubRequest&)> m_predicate;
    QList<HubReply> m_replies;
    qsizetype m_answered = 0;
};

// A scripted HTTP/1.1 hub on 127.0.0.1 and an ephemeral port, speaking over real sockets with
// exact bytes. Routes are matched newest first, so a later script overrides an earlier one; a
// request no route matches gets a 404 hub error. Every request is recorded. Connections are kept
// alive and pipelined requests are answered in order. Several hubs may run at once. Everything
// runs on the thread that made the hub; the wait functions spin its event loop and are for tests.
class TestHub final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultWait = ::DefaultWait;

    // Starts listening; throws std::runtime_error when no port can be had.
    explicit TestHub(QObject* parent = nullptr);
    // Listens on this port of 127.0.0.1, for a test that takes a port some program was told to use.
    explicit TestHub(quint16 port, QObject* parent = nullptr);
    ~TestHub() override;

    QUrl baseUrl() const;  // "http://127.0.0.1:<port>", no trailing slash
    QUrl url(const QString& pathAndQuery) const;
    quint16 port() const;

    HubRoute& on(const QByteArray& method, const QString& path);
    // A route for every path that begins with `prefix` ("/v1/delivery-receipts/").
    HubRoute& onPrefix(const QByteArray& method, const QString& prefix);

    const QList<HubRequest>& requests() const { return m_requests; }
    // The oldest and the newest request; they throw when none came, so a test whose call never
    // reached the hub fails with a message instead of reading past an empty list.
    const HubRequest& firstRequest() const;
    const HubRequest& lastRequest() const;
    QList<HubRequest> requests(QByteArrayView method, QStringView path) const;
    int connectionCount() const { return m_connectionsAccepted; }
    bool closedByClient(int connection) const { return m_closedByClient.contains(connection); }

    qsizetype heldCount() const;
    void releaseHeld();
    // Releases only the held replies whose request matches.
    void releaseHeld(const std::function<bool(const HubRequest&)>& which);

    // Event streams: connections answered with HubReply::eventStream().
    const QList<HubRequest>& streamRequests() const { return m_streamRequests; }
    qsizetype openStreamCount() const;
    // Writes the frame, exactly, as one chunk to every open stream; returns how many got it.
    int pushEvent(const QByteArray& frame);
    // Resets every open stream's connection, so the client sees the transfer break. Bytes the
    // client has not read yet may be lost with it.
    void cutStreams();
    // Ends every open stream's body properly, then closes it.
    void endStreams();

    bool waitForRequests(qsizetype count, std::chrono::milliseconds limit = DefaultWait);
    bool waitForStreams(qsizetype count, std::chrono::milliseconds limit = DefaultWait);
    bool waitForHeld(qsizetype count, std::chrono::milliseconds limit = DefaultWait);
    bool waitForClientClose(int connection, std::chrono::milliseconds limit = DefaultWait);
    // Spins the event loop until done() holds or the time is up; returns done(). See WaitUntil.h.
    static bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = DefaultWait)
    {
        return ::spinUntil(done, limit);
    }

Q_SIGNALS:
    void requestReceived(const HubRequest& request);
    void replyHeld(const HubRequest& request);
    void streamOpened(const HubRequest& request);
    // The client closed the connection; not emitted for connections the hub closed.
    void clientClosed(int connection);

private:
    struct Connection;

    void accept();
    void readFrom(Connection& connection);
    HubReply replyTo(const HubRequest& request);
    void answerNext(Connection& connection);
    void writeReply(Connection& connection);
    void writeBody(Connection& connection, QByteArray wire);
    void finishReply(Connection& connection);
    void closeByHub(Connection& connection);
    void resetByHub(Connection& connection);
    void forget(int connection);
    template<typename Action> void forEachStream(Action action);

    QTcpServer* m_server = nullptr;
    std::list<HubRoute> m_routes;
    QList<HubRequest> m_requests;
    QList<HubRequest> m_streamRequests;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    QSet<int> m_closedByClient;
    int m_connectionsAccepted = 0;
};
