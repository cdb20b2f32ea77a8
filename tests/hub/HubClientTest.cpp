#include "hub/HubClient.h"

#include "HubCallTestSupport.h"
#include "hub/HubSession.h"
#include "hub/HubTransportError.h"

#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <variant>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class HubClientTest : public ::testing::Test {
protected:
    QByteArray sendGet(const QString& path) { return runTask(client.send(client.makeRequest("GET", path), false)); }

    TestHub hub;
    HubClient client = clientOf(hub);
};

}  // namespace

TEST_F(HubClientTest, sendMapsEveryReplyByTheTable)
{
    struct Case {
        const char* name;
        HubReply reply;
        std::variant<QByteArray, HubError> result;
    };
    const Case cases[] = {
        {"okBodyUnchanged", HubReply::status(200).body(" {\"a\": 1} ", "text/plain"), QByteArray(" {\"a\": 1} ")},
        {"noContentIsEmpty", HubReply::status(204), QByteArray()},
        {"unauthorizedIgnoresBody", HubReply::error(401, u"x"_s, u"nope"_s), HubError::unauthorized()},
        {"redirectIsAnErrorStatus", HubReply::status(302).header("Location", "/v1/elsewhere").body("<html>moved</html>", "text/html"),
         HubError::http(302, {})},
        {"confirmationByError", HubReply::error(409, {}, u"confirmation_required"_s), HubError::confirmationRequired()},
        {"confirmationByCode", HubReply::error(409, u"confirmation_required"_s, {}), HubError::confirmationRequired()},
        {"confirmationCodeIsCaseSensitive", HubReply::error(409, u"CONFIRMATION_REQUIRED"_s, {}), HubError::http(409, {})},
        {"busy", HubReply::error(503, u"connection_limit"_s, {}), HubError::busy()},
        {"busyOnlyByCode", HubReply::error(503, {}, u"connection_limit"_s), HubError::http(503, u"connection_limit"_s)},
        {"speechPrefersDetail", HubReply::error(503, u"stt_model_unavailable"_s, u"err"_s, u"model missing"_s),
         HubError::speechRecognitionUnavailable(u"model missing"_s)},
        {"speechWithoutTexts", HubReply::error(503, u"missing_dependency"_s, {}), HubError::speechRecognitionUnavailable(std::nullopt)},
        {"badRequestMessage", HubReply::error(400, {}, u"bad origin"_s), HubError::http(400, u"bad origin"_s)},
        {"numberErrorFallsBackToDetail", HubReply::json(QJsonObject{{u"error"_s, 7}, {u"detail"_s, u"disk full"_s}}, 500),
         HubError::http(500, u"disk full"_s)},
        {"notJson", HubReply::status(500).body("oops", "text/plain"), HubError::http(500, {})},
        {"messageIsCleaned", HubReply::error(404, {}, u"not\u0007 here\nnow"_s), HubError::http(404, u"not here now"_s)},
        {"unknownStatus", HubReply::error(418, {}, u"teapot"_s), HubError::http(418, u"teapot"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = u"/v1/case/"_s + QLatin1StringView(c.name);
        hub.on("GET", path).reply(c.reply);
        if (const auto* body = std::get_if<QByteArray>(&c.result)) {
            EXPECT_EQ(sendGet(path), *body);
        } else if (const auto error = failureOf<HubError>(client.send(client.makeRequest("GET", path), false))) {
            EXPECT_EQ(described(*error), described(std::get<HubError>(c.result)));
        }
    }
}

// Qt reports most error statuses as errors of its own (a 407 as a proxy's refusal); every one of
// them is the hub's reply all the same.
TEST_F(HubClientTest, everyErrorStatusReachesTheReplyTable)
{
    for (int status = 400; status <= 599; ++status) {
        SCOPED_TRACE(status);
        const QString path = u"/v1/status/"_s + QString::number(status);
        hub.on("GET", path).reply(HubReply::error(status, {}, u"refused"_s));
        const HubError expected = status == 401 ? HubError::unauthorized() : HubError::http(status, u"refused"_s);
        if (const auto error = failureOf<HubError>(client.send(client.makeRequest("GET", path), false))) {
            EXPECT_EQ(described(*error), described(expected));
        }
    }
}

// The sender holds no more of a reply than its limit, whatever the reply's type.
TEST_F(HubClientTest, sendRefusesARepliesOverItsLimit)
{
    const auto sendWithLimit = [&](const QString& path, qint64 limit) {
        return client.send(client.makeRequest("GET", path), false, {}, limit);
    };
    hub.on("GET", u"/v1/ten"_s).reply(HubReply::status(200).body("0123456789", "audio/wav"));
    EXPECT_EQ(runTask(sendWithLimit(u"/v1/ten"_s, 10)), "0123456789");
    const auto over = failureOf<HubError>(sendWithLimit(u"/v1/ten"_s, 9));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->kind(), HubError::Kind::badResponse);

    // Unless told otherwise, 8 MiB: a longer declared length is refused before any body is read.
    hub.on("GET", u"/v1/huge"_s).reply(HubReply::json(QJsonObject()).declaredLength(HubClient::SendLimit + 1));
    const auto huge = failureOf<HubError>(client.send(client.makeRequest("GET", u"/v1/huge"_s), false));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->kind(), HubError::Kind::badResponse);
    hub.on("GET", u"/v1/chunked"_s).reply(HubReply::status(200).body(QByteArray(64, 'x'), "text/plain").chunked(8));
    EXPECT_TRUE(failureOf<HubError>(sendWithLimit(u"/v1/chunked"_s, 63)));
}

TEST_F(HubClientTest, sendsTheBuiltRequestAndKeepsNoCookie)
{
    hub.on("POST", u"/v1/listening"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}).header("Set-Cookie", "s=1; Path=/"));
    const HubHttpRequest request = client.makeRequest("POST", u"/v1/listening?x=%C3%BC"_s, QJsonObject{{u"on"_s, true}});
    runTask(client.send(request, false));
    runTask(client.send(request, false));

    ASSERT_EQ(hub.requests().size(), 2);
    for (const auto& received : hub.requests()) {
        EXPECT_EQ(received.method, "POST");
        EXPECT_EQ(received.target, "/v1/listening?x=%C3%BC");
        EXPECT_EQ(received.header("Authorization"), "Bearer " + TestToken.toUtf8());
        EXPECT_EQ(received.header("Content-Type"), "application/json");
        EXPECT_EQ(received.body, R"({"on":true})");
        EXPECT_FALSE(received.header("Cookie"));
    }
}

TEST_F(HubClientTest, redirectIsNeverFollowedAndTheTokenStaysHome)
{
    TestHub elsewhere;
    elsewhere.on("GET", u"/v1/state"_s).reply(HubReply::json(QJsonObject{{u"speaker"_s, u"x"_s}}));
    for (const int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        hub.on("GET", u"/v1/state"_s).reply(HubReply::redirect(status, elsewhere.url(u"/v1/state"_s)));
        const auto sent = failureOf<HubError>(client.send(client.makeRequest("GET", u"/v1/state"_s), false));
        ASSERT_TRUE(sent);
        EXPECT_EQ(described(*sent), described(HubError::http(status, {})));
        EXPECT_TRUE(failureOf<HubError>(client.fetchBounded(client.makeRequest("GET", u"/v1/state"_s), 1024, false)));
    }
    EXPECT_EQ(elsewhere.connectionCount(), 0);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(HubClientTest, authenticationChallengeIsNeverAnswered)
{
    hub.on("GET", u"/v1/state"_s)
        .reply(HubReply::status(401).header("WWW-Authenticate", "Basic realm=\"hub\"").body("{}", "application/json"));
    const auto sent = failureOf<HubError>(client.send(client.makeRequest("GET", u"/v1/state"_s), false));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->kind(), HubError::Kind::unauthorized);
    EXPECT_EQ(runTask(client.fetchBounded(client.makeRequest("GET", u"/v1/state"_s), 1024, false)).status, 401);
    EXPECT_EQ(hub.requests().size(), 2);
}

TEST_F(HubClientTest, transportFailuresKeepTheirKind)
{
    const auto idleSession = std::make_shared<HubSession>(200ms, 5s);
    const auto shortLimitSession = std::make_shared<HubSession>(5s, 300ms);
    hub.on("GET", u"/v1/silent"_s).reply(HubReply::json(QJsonObject()).held());
    hub.on("GET", u"/v1/slow"_s).reply(HubReply::status(200).body(QByteArray(400, 'x'), "application/json").drip(1, 20ms));
    hub.on("GET", u"/v1/closed"_s).reply(HubReply::closeBeforeHeaders());
    hub.on("GET", u"/v1/cut"_s).reply(HubReply::status(200).body(QByteArray(100, 'x'), "application/json").cutAfter(10));
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const HubClient goneClient(Pairing(u"http://127.0.0.1:%1"_s.arg(gone.serverPort()), TestToken));
    gone.close();

    struct Case {
        const char* name;
        HubClient client;
        QString path;
        HubTransportError::Kind kind;
    };
    const Case cases[] = {
        {"idleTimeOut", clientOf(hub, idleSession), u"/v1/silent"_s, HubTransportError::Kind::timedOut},
        {"wholeTransferLimit", clientOf(hub, shortLimitSession), u"/v1/slow"_s, HubTransportError::Kind::timedOut},
        {"closedBeforeHeaders", client, u"/v1/closed"_s, HubTransportError::Kind::connectionLost},
        {"bodyCutAfterStatus", client, u"/v1/cut"_s, HubTransportError::Kind::connectionLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = failureOf<HubTransportError>(c.client.send(c.client.makeRequest("GET", c.path), false));
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->kind(), c.kind) << sent->what();
    }
    const auto refused = failureOf<HubTransportError>(goneClient.send(goneClient.makeRequest("GET", u"/v1/state"_s), false));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), HubTransportError::Kind::cannotConnect);
}

TEST_F(HubClientTest, cancellingAbortsTheReply)
{
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(QJsonObject()).held());
    const CancelToken token;
    QObject::connect(&hub, &TestHub::replyHeld, [token] { token.cancel(); });
    EXPECT_TRUE(failureOf<CancellationError>(client.send(client.makeRequest("GET", u"/v1/state"_s), false, token)));
    EXPECT_TRUE(hub.waitForClientClose(1));
}

TEST(HubClient, sessionProfiles)
{
    struct Case {
        const char* name;
        std::shared_ptr<HubSession> session;
        std::chrono::milliseconds idle;
        std::chrono::milliseconds transfer;
    };
    const Case cases[] = {
        {"standard", HubClient::sharedSession(), 15s, 60s},
        {"long", HubClient::sharedLongSession(), 45s, 60s},
        {"short", HubClient::sharedShortSession(), 3s, 5s},
        {"made", HubClient::session(20s), 20s, 60s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.session->idleTimeout(), c.idle);
        EXPECT_EQ(c.session->transferLimit(), c.transfer);
    }
    EXPECT_EQ(HubClient::sharedSession(), HubClient::sharedSession());
    EXPECT_NE(HubClient::session(20s), HubClient::session(20s));
}
