/*
 * Tests a bounded fetch end to end, with a real client talking to a local test hub. Each test
 * scripts the hub's reply for a path, runs the fetch to its end and checks either the body and
 * status or the kind of failure. Refusals by the reader itself arrive as a bad response, while
 * transport errors and cancellation keep their own types.
 */
#include "hub/BoundedReader.h"

#include "HubCallTestSupport.h"
#include "hub/HubTransportError.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// In bytes, and small enough to count by hand: "[1,2,3,4] " with its trailing space is exactly 10,
// "[1,2,3,4,5]" is 11.
constexpr qint64 Limit = 10;

class BoundedReaderTest : public ::testing::Test {
protected:
    QCoro::Task<BoundedReply> fetch(const QString& path, CancelToken token = {})
    {
        return client.fetchBounded(client.makeRequest("GET", path), Limit, false, std::move(token));
    }

    TestHub hub;
    // Made from the hub, so it has to be declared after it; it is also destroyed first, while the
    // hub still exists.
    HubClient client = clientOf(hub);
};

HubReply typed(int status, const QByteArray& body, const QByteArray& type = "application/json")
{
    return HubReply::status(status).body(body, type);
}

}  // namespace

TEST_F(BoundedReaderTest, readsJsonRepliesUpToTheLimit)
{
    struct Case {
        const char* name;
        HubReply reply;
        BoundedReply result;
    };
    // A 401 comes back with an empty body whatever its type or length, so it passes where another
    // status would be refused. The repaired text grows from 6 bytes to 8, as the one broken byte
    // becomes the three of U+FFFD, and still fits the limit.
    const Case cases[] = {
        {"exactlyTheLimit", typed(200, "[1,2,3,4] "), {"[1,2,3,4] ", 200}},
        {"exactlyTheLimitChunked", typed(200, "[1,2,3,4] ").chunked(3), {"[1,2,3,4] ", 200}},
        {"drippedUnderTheLimit", typed(200, "{\"a\":1}").drip(2, 5ms), {"{\"a\":1}", 200}},
        {"plusJsonType", typed(200, "{}", "application/problem+json"), {"{}", 200}},
        {"typeParametersAndCase", typed(200, "{}", "Application/JSON ; charset=utf-8"), {"{}", 200}},
        {"errorStatusIsNotJudged", typed(500, "{\"e\":1}"), {"{\"e\":1}", 500}},
        {"emptyJsonBody", typed(200, ""), {"", 200}},
        {"unauthorizedHtmlUnread", typed(401, "<html></html>", "text/html"), {"", 401}},
        {"unauthorizedJsonUnread", typed(401, "{\"error\":\"x\"}"), {"", 401}},
        {"unauthorizedTooLongUnread", typed(401, QByteArray(100, 'x')).declaredLength(100), {"", 401}},
        // JSON is UTF-8 text: a broken sequence costs one character, not the whole reply.
        {"invalidUtf8Repaired", typed(200, "[\"a\xFF\"]"), {"[\"a\xEF\xBF\xBD\"]", 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own path, so a reply scripted for one can't answer another.
        const QString path = u"/v1/case/"_s + QLatin1StringView(c.name);
        hub.on("GET", path).reply(c.reply);
        const BoundedReply reply = runTask(fetch(path));
        EXPECT_EQ(reply.body, c.result.body);
        EXPECT_EQ(reply.status, c.result.status);
    }
}

// Whatever Qt makes of an error status (a 407 is a proxy's refusal to it), the body and the
// status come back for the caller to judge; only a 401 is left unread.
TEST_F(BoundedReaderTest, everyErrorStatusComesBackWithItsBody)
{
    for (int status = 400; status <= 599; ++status) {
        SCOPED_TRACE(status);
        const QString path = u"/v1/status/"_s + QString::number(status);
        hub.on("GET", path).reply(typed(status, "{\"e\":1}"));
        const BoundedReply reply = runTask(fetch(path));
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.body, status == 401 ? QByteArray() : QByteArray("{\"e\":1}"));
    }
}

TEST_F(BoundedReaderTest, refusesRepliesThatAreNotJsonOrTooLong)
{
    struct Case {
        const char* name;
        HubReply reply;
    };
    // Only application/json and application types ending in +json pass, so text/json and
    // application/jsonx are refused however short the body. The 204 fails for want of a type, and
    // the redirect is refused instead of being followed.
    const Case cases[] = {
        {"oneOverTheLimit", typed(200, "[1,2,3,4,5]")},
        {"oneOverTheLimitChunked", typed(200, "[1,2,3,4,5]").chunked(4)},
        {"farOverTheLimitDripped", typed(200, QByteArray(64, ' ')).drip(16, 5ms)},
        // The body is short, but its declared length alone refuses it before reading.
        {"declaredOverTheLimit", typed(200, "{}").declaredLength(11)},
        {"htmlErrorStatus", typed(500, "<html>oops</html>", "text/html")},
        {"noContentWithoutType", HubReply::status(204)},
        {"textJson", typed(200, "{}", "text/json")},
        {"jsonSuffixOutsideApplication", typed(200, "{}", "text/x+json")},
        {"jsonPrefixOnly", typed(200, "{}", "application/jsonx")},
        {"redirect", HubReply::redirect(302, hub.url(u"/v1/other"_s))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = u"/v1/case/"_s + QLatin1StringView(c.name);
        hub.on("GET", path).reply(c.reply);
        const auto error = failureOf<HubError>(fetch(path));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), HubError::Kind::badResponse);
    }
}

TEST_F(BoundedReaderTest, refusalClosesTheTransferAtOnce)
{
    // Eighty seconds of body at this pace: only an abort ends the call within the task's deadline.
    hub.on("GET", u"/v1/big"_s).reply(typed(200, QByteArray(2000, ' ')).drip(1, 40ms));
    EXPECT_TRUE(failureOf<HubError>(fetch(u"/v1/big"_s)));
    // The error alone would not show that the connection was dropped, so the hub has to see the
    // client close it.
    EXPECT_TRUE(hub.waitForClientClose(1));
}

TEST_F(BoundedReaderTest, transportFailureAndCancellationPassThrough)
{
    // Four of the ten bytes arrive before the cut. The partial body must not be returned or
    // reported as a bad response.
    hub.on("GET", u"/v1/cut"_s).reply(typed(200, "[1,2,3,4] ").cutAfter(4));
    const auto cut = failureOf<HubTransportError>(fetch(u"/v1/cut"_s));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->kind(), HubTransportError::Kind::connectionLost);

    hub.on("GET", u"/v1/held"_s).reply(typed(200, "{}").held());
    const CancelToken token;
    // Cancels once the hub reports that it is holding the reply, so the fetch is certain to be
    // under way. The lambda's copy of the token shares its state with the one given to fetch.
    QObject::connect(&hub, &TestHub::replyHeld, [token] { token.cancel(); });
    EXPECT_TRUE(failureOf<CancellationError>(fetch(u"/v1/held"_s, token)));
    EXPECT_TRUE(TestHub::spinUntil([&] { return hub.closedByClient(hub.lastRequest().connection); }));
}
