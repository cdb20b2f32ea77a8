#include "support/TestHub.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A client that writes exact bytes and keeps exactly what comes back.
class RawClient {
public:
    explicit RawClient(const TestHub& hub)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHost, hub.port());
    }

    void send(const QByteArray& bytes) { m_socket.write(bytes); }
    const QByteArray& received() const { return m_received; }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    bool waitForBytes(qsizetype count)
    {
        return TestHub::spinUntil([&] { return m_received.size() >= count; });
    }
    bool waitForClose()
    {
        return TestHub::spinUntil([&] { return m_socket.state() == QAbstractSocket::UnconnectedState; });
    }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

const QByteArray PlainGet = "GET /v1/case HTTP/1.1\r\nHost: hub\r\n\r\n";

class TestHubTest : public ::testing::Test {
protected:
    QNetworkRequest requestTo(const QString& pathAndQuery) const
    {
        QNetworkRequest request(hub.url(pathAndQuery));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        return request;
    }

    // Sends the request and waits until its reply is finished.
    std::unique_ptr<QNetworkReply> finished(const QNetworkRequest& request, const QByteArray& verb = "GET",
                                            const QByteArray& body = {})
    {
        std::unique_ptr<QNetworkReply> reply(body.isNull() ? network.sendCustomRequest(request, verb)
                                                           : network.sendCustomRequest(request, verb, body));
        EXPECT_TRUE(TestHub::spinUntil([&] { return reply->isFinished(); }));
        return reply;
    }

    static int statusOf(const QNetworkReply& reply)
    {
        return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    TestHub hub;
    QNetworkAccessManager network;
};

}  // namespace

TEST_F(TestHubTest, answersRoutesInSequenceByPredicateAndWithADefault)
{
    hub.on("GET", u"/v1/state"_s).reply(HubReply::status(401)).reply(HubReply::json(QJsonObject{{u"n"_s, 1}}));
    hub.on("GET", u"/v1/threads"_s).reply(HubReply::json(QJsonObject{{u"page"_s, 1}}));
    hub.on("GET", u"/v1/threads"_s)
        .when([](const HubRequest& request) { return request.queryItem(u"cursor") == u"b"_s; })
        .reply(HubReply::json(QJsonObject{{u"page"_s, 2}}).header("X-Page", "two"));

    struct Call {
        QByteArray verb;
        QString path;
        int status;
        QByteArray body;
    };
    const Call calls[] = {
        {"GET", u"/v1/state"_s, 401, ""},
        {"GET", u"/v1/state"_s, 200, R"({"n":1})"},
        {"GET", u"/v1/state"_s, 200, R"({"n":1})"},  // the last answer repeats
        {"GET", u"/v1/threads"_s, 200, R"({"page":1})"},
        {"GET", u"/v1/threads?cursor=b"_s, 200, R"({"page":2})"},
        {"GET", u"/v1/threads?cursor=c"_s, 200, R"({"page":1})"},
        {"GET", u"/v1/none"_s, 404, R"({"code":"not_found","detail":"GET /v1/none","error":"no such route"})"},
        {"POST", u"/v1/state"_s, 404, R"({"code":"not_found","detail":"POST /v1/state","error":"no such route"})"},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.path.toStdString());
        const auto reply = finished(requestTo(call.path), call.verb);
        EXPECT_EQ(statusOf(*reply), call.status);
        EXPECT_EQ(reply->readAll(), call.body);
    }
    const auto paged = finished(requestTo(u"/v1/threads?cursor=b"_s));
    EXPECT_EQ(paged->rawHeader("X-Page"), "two");
    EXPECT_EQ(paged->header(QNetworkRequest::ContentTypeHeader).toString(), u"application/json"_s);
}

TEST_F(TestHubTest, answersEveryPathUnderAPrefixWithWhatTheRequestAsks)
{
    hub.onPrefix("GET", u"/v1/items/"_s).answer([](const HubRequest& request) {
        return HubReply::json(QJsonObject{{u"item"_s, request.path.section(u'/', 3)}});
    });
    const struct {
        const char* path;
        int status;
        QByteArray body;
    } calls[] = {
        {"/v1/items/abc", 200, R"({"item":"abc"})"},
        {"/v1/items/d?x=1", 200, R"({"item":"d"})"},
        {"/v1/item", 404, R"({"code":"not_found","detail":"GET /v1/item","error":"no such route"})"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.path);
        const auto reply = finished(requestTo(QString::fromLatin1(call.path)));
        EXPECT_EQ(statusOf(*reply), call.status);
        EXPECT_EQ(reply->readAll(), call.body);
    }
}

TEST_F(TestHubTest, writesExactBytes)
{
    struct Case {
        const char* name;
        HubReply reply;
        QByteArray expected;
        bool hubCloses;
    };
    const Case cases[] = {
        {"lyingLongerLength", HubReply::status(200).body("short", "text/plain").declaredLength(50),
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 50\r\n\r\nshort", true},
        {"lyingShorterLength", HubReply::status(200).body("0123456789").declaredLength(4),
         "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n0123456789", true},
        {"chunked", HubReply::status(200).body("abcdefg").chunked(3),
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n3\r\ndef\r\n1\r\ng\r\n0\r\n\r\n", false},
        {"cutMidBody", HubReply::status(200).body("0123456789").cutAfter(4),
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123", true},
        {"cutMidChunk", HubReply::status(200).body("abcdefgh").chunked(4).cutAfter(5),
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nab", true},
        {"closeBeforeHeaders", HubReply::closeBeforeHeaders(), "", true},
        {"redirect", HubReply::redirect(302, QUrl(u"http://127.0.0.1:1/v1/state?a=%20"_s)),
         "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/v1/state?a=%20\r\nContent-Length: 0\r\n\r\n", false},
        {"errorLeavesOutEmptyKeys", HubReply::error(409, u"confirmation_required"_s, {}),
         "HTTP/1.1 409 Conflict\r\nContent-Type: application/json\r\nContent-Length: 32\r\n\r\n"
         R"({"code":"confirmation_required"})", false},
        {"noContentHasNoLength", HubReply::status(204), "HTTP/1.1 204 No Content\r\n\r\n", false},
        {"unknownStatusHasEmptyReason", HubReply::status(299), "HTTP/1.1 299 \r\nContent-Length: 0\r\n\r\n", false},
        {"scriptedHeadersInOrder", HubReply::status(200).header("B", "2").header("A", "1").body("x", "text/x"),
         "HTTP/1.1 200 OK\r\nB: 2\r\nA: 1\r\nContent-Type: text/x\r\nContent-Length: 1\r\n\r\nx", false},
        {"dripped", HubReply::status(200).body("abcdefg").drip(3, 1ms),
         "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nabcdefg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("GET", u"/v1/case"_s).reply(c.reply);
        RawClient client(hub);
        client.send(PlainGet);
        if (c.hubCloses) {
            ASSERT_TRUE(client.waitForClose());
        } else {
            ASSERT_TRUE(client.waitForBytes(c.expected.size()));
            EXPECT_TRUE(client.isOpen());  // kept alive for the next request
        }
        EXPECT_EQ(client.received(), c.expected);
    }
}

TEST_F(TestHubTest, answersPipelinedRequestsInOrderOnOneConnection)
{
    hub.on("GET", u"/v1/a"_s).reply(HubReply::status(200).body("first").drip(2, 5ms));
    hub.on("GET", u"/v1/b"_s).reply(HubReply::status(200).body("second"));
    const QByteArray expected = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst"
                                "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecond";

    RawClient client(hub);
    client.send("GET /v1/a HTTP/1.1\r\n\r\nGET /v1/b HTTP/1.1\r\nConn");
    ASSERT_TRUE(hub.waitForRequests(1));
    client.send("ection: close\r\n\r\n");
    ASSERT_TRUE(client.waitForClose());
    EXPECT_EQ(client.received(), expected);
    ASSERT_EQ(hub.requests().size(), 2);
    EXPECT_EQ(hub.requests()[1].connection, hub.requests()[0].connection);
    EXPECT_FALSE(hub.closedByClient(hub.requests()[0].connection));
}

TEST_F(TestHubTest, answersUnreadableRequestsWithAnErrorAndCloses)
{
    RawClient client(hub);
    client.send("BROKEN\r\n\r\n");
    ASSERT_TRUE(client.waitForClose());
    EXPECT_TRUE(client.received().startsWith("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_TRUE(client.received().endsWith(R"({"code":"bad_request","error":"malformed request line"})"));
    EXPECT_TRUE(hub.requests().isEmpty());
}

TEST_F(TestHubTest, dripsTheBodyOverTime)
{
    hub.on("GET", u"/v1/case"_s).reply(HubReply::status(200).body("abcdef").drip(2, 30ms));
    const QByteArray expected = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabcdef";
    RawClient client(hub);
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    client.send(PlainGet);
    ASSERT_TRUE(client.waitForBytes(expected.size()));
    EXPECT_GE(sinceRequest.elapsed(), 58);  // the last two slices each wait 30 ms
    EXPECT_EQ(client.received(), expected);
}

TEST_F(TestHubTest, recordsEveryRequest)
{
    int signalled = 0;
    QObject::connect(&hub, &TestHub::requestReceived, [&](const HubRequest&) { ++signalled; });
    QNetworkRequest request = requestTo(u"/v1/tell?to=%C3%A9t%C3%A9&x=a%26b&x=2"_s);
    request.setRawHeader("Authorization", "Bearer tok-1");
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    EXPECT_EQ(statusOf(*finished(request, "POST", R"({"text":"hi"})")), 404);

    ASSERT_EQ(hub.requests("POST", u"/v1/tell").size(), 1);
    const HubRequest recorded = hub.requests("POST", u"/v1/tell").first();
    EXPECT_EQ(recorded.queryItem(u"to"), u"été"_s);
    EXPECT_EQ(recorded.queryItem(u"x"), u"a&b"_s);  // the first of two
    EXPECT_EQ(recorded.query.size(), 3);
    EXPECT_EQ(recorded.header("authorization"), "Bearer tok-1");
    EXPECT_EQ(recorded.header("Content-Type"), "application/json");
    EXPECT_EQ(recorded.body, R"({"text":"hi"})");
    EXPECT_EQ(signalled, 1);
    EXPECT_TRUE(hub.requests("GET", u"/v1/tell").isEmpty());
}

TEST_F(TestHubTest, keepsConnectionsAlive)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(statusOf(*finished(requestTo(u"/v1/state"_s))), 404);
    EXPECT_EQ(hub.connectionCount(), 1);
    ASSERT_EQ(hub.requests().size(), 3);
    EXPECT_EQ(hub.requests()[2].connection, hub.requests()[0].connection);
}

TEST_F(TestHubTest, clientSeesATransportErrorWhenTheHubClosesBeforeHeaders)
{
    hub.on("GET", u"/v1/state"_s).reply(HubReply::closeBeforeHeaders());
    const auto reply = finished(requestTo(u"/v1/state"_s));
    EXPECT_EQ(reply->error(), QNetworkReply::RemoteHostClosedError);
    EXPECT_FALSE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
    EXPECT_GE(hub.requests().size(), 1);  // the client may resend an unanswered request
}

TEST_F(TestHubTest, redirectsAcrossHubsWithoutBeingFollowedUnderManualPolicy)
{
    TestHub target;
    target.on("GET", u"/v1/state"_s).reply(HubReply::json(QJsonObject{{u"moved"_s, true}}));
    hub.on("GET", u"/v1/state"_s).reply(HubReply::redirect(302, target.url(u"/v1/state"_s)));

    const auto manual = finished(requestTo(u"/v1/state"_s));
    EXPECT_EQ(statusOf(*manual), 302);
    EXPECT_EQ(manual->header(QNetworkRequest::LocationHeader).toUrl(), target.url(u"/v1/state"_s));
    EXPECT_TRUE(target.requests().isEmpty());

    QNetworkRequest following = requestTo(u"/v1/state"_s);
    following.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const auto followed = finished(following);
    EXPECT_EQ(followed->readAll(), R"({"moved":true})");
    EXPECT_EQ(target.requests().size(), 1);
}

TEST_F(TestHubTest, holdsRepliesUntilReleased)
{
    hub.on("GET", u"/v1/slow"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}).held());
    std::unique_ptr<QNetworkReply> reply(network.get(requestTo(u"/v1/slow"_s)));
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_FALSE(TestHub::spinUntil([&] { return reply->isFinished(); }, 50ms));

    hub.releaseHeld();
    ASSERT_TRUE(TestHub::spinUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->readAll(), R"({"ok":true})");
    EXPECT_EQ(hub.heldCount(), 0);
}

TEST_F(TestHubTest, seesTheClientGiveUpOnAHeldReply)
{
    hub.on("GET", u"/v1/slow"_s).reply(HubReply::status(200).held());
    std::unique_ptr<QNetworkReply> reply(network.get(requestTo(u"/v1/slow"_s)));
    ASSERT_TRUE(hub.waitForHeld(1));
    const int connection = hub.lastRequest().connection;
    EXPECT_FALSE(hub.closedByClient(connection));

    reply->abort();
    ASSERT_TRUE(hub.waitForClientClose(connection));
    EXPECT_EQ(hub.heldCount(), 0);
    hub.releaseHeld();  // nothing left to release
}

TEST_F(TestHubTest, streamsPushedFramesAndRecordsResumePositions)
{
    hub.on("GET", u"/v1/events"_s).reply(HubReply::status(503)).reply(HubReply::eventStream());
    EXPECT_EQ(statusOf(*finished(requestTo(u"/v1/events"_s))), 503);
    EXPECT_EQ(hub.pushEvent("data: lost\n\n"), 0);

    QNetworkRequest request = requestTo(u"/v1/events?resumeFrom=17"_s);
    request.setRawHeader("Last-Event-ID", "17");
    std::unique_ptr<QNetworkReply> stream(network.get(request));
    QByteArray received;
    QObject::connect(stream.get(), &QNetworkReply::readyRead, [&] { received += stream->readAll(); });
    ASSERT_TRUE(hub.waitForStreams(1));
    EXPECT_EQ(hub.streamRequests()[0].header("last-event-id"), "17");
    EXPECT_EQ(hub.streamRequests()[0].queryItem(u"resumeFrom"), u"17"_s);

    const QByteArray frames[] = {"id: 1\r\nevent: line\r\ndata: {\"a\":1}\r\n\r\n", "data: par", "t\n\n"};
    const QByteArray all = frames[0] + frames[1] + frames[2];
    for (const QByteArray& frame : frames)
        EXPECT_EQ(hub.pushEvent(frame), 1);
    ASSERT_TRUE(TestHub::spinUntil([&] { return received.size() >= all.size(); }));
    EXPECT_EQ(received, all);
    EXPECT_EQ(statusOf(*stream), 200);
    EXPECT_EQ(stream->header(QNetworkRequest::ContentTypeHeader).toString(), u"text/event-stream"_s);

    hub.endStreams();
    ASSERT_TRUE(TestHub::spinUntil([&] { return stream->isFinished(); }));
    EXPECT_EQ(stream->error(), QNetworkReply::NoError);
    EXPECT_EQ(hub.openStreamCount(), 0);
}

TEST_F(TestHubTest, seesStreamsClosedByTheClient)
{
    hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream().body("retry: 5\n\n"));
    std::unique_ptr<QNetworkReply> kept(network.get(requestTo(u"/v1/events"_s)));
    std::unique_ptr<QNetworkReply> abandoned(network.get(requestTo(u"/v1/events"_s)));
    ASSERT_TRUE(hub.waitForStreams(2));
    EXPECT_EQ(hub.openStreamCount(), 2);
    ASSERT_TRUE(TestHub::spinUntil([&] { return kept->bytesAvailable() >= 10; }));
    EXPECT_EQ(kept->readAll(), "retry: 5\n\n");

    const int abandonedConnection = hub.streamRequests()[1].connection;
    abandoned->abort();
    ASSERT_TRUE(hub.waitForClientClose(abandonedConnection));
    EXPECT_EQ(hub.openStreamCount(), 1);
    EXPECT_EQ(hub.pushEvent("data: x\n\n"), 1);
}

TEST_F(TestHubTest, framesStreamPushesAsChunksAndEndsOrCutsStreams)
{
    struct Case {
        const char* name;
        void (TestHub::*stop)();
        QByteArray tail;
    };
    const Case cases[] = {
        {"end", &TestHub::endStreams, "0\r\n\r\n"},
        {"cut", &TestHub::cutStreams, ""},
    };
    hub.on("GET", u"/v1/case"_s).reply(HubReply::eventStream());
    const QByteArray pushed = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n9\r\ndata: x\n\n\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(hub);
        client.send(PlainGet);
        ASSERT_TRUE(TestHub::spinUntil([&] { return hub.openStreamCount() == 1; }));
        EXPECT_EQ(hub.pushEvent(""), 0);
        EXPECT_EQ(hub.pushEvent("data: x\n\n"), 1);
        ASSERT_TRUE(client.waitForBytes(pushed.size()));  // a cut may drop what is still unread
        (hub.*c.stop)();
        EXPECT_EQ(hub.openStreamCount(), 0);
        ASSERT_TRUE(client.waitForClose());
        EXPECT_EQ(client.received(), pushed + c.tail);
    }
}
