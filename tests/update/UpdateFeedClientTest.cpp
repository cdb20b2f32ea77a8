/*
 * Runs the feed client against local TLS servers and checks what it sends, which redirects it
 * follows and how each way of failing is reported. A test registers replies by path, fetches
 * through a client, and compares the body or error as well as the requests the server recorded.
 * Counting requests matters as much as the error, since a refused address must not even be asked.
 * The client hands back bytes without reading them as a feed, so the bodies here need not be
 * valid.
 */
#include "update/UpdateFeedClient.h"

#include "support/TaskRunner.h"
#include "support/UpdateFeedServer.h"
#include "update/UpdateFeed.h"

#include <QFile>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString FeedPath = u"/releases/v1.json"_s;
const QByteArray Feed = R"({"schema":1,"releases":{}})";

// A client of the server's origin that trusts its certificate.
UpdateFeedClient::Settings settingsFor(const UpdateFeedServer& server)
{
    UpdateFeedClient::Settings settings;
    // This origin is what redirects are measured against. The value is taken without a check, so
    // the server's origin has to be one that fromOverride accepts.
    settings.origin = *UpdateOrigin::fromOverride(server.origin());
    settings.tls = UpdateFeedServer::trustingConfiguration();
    return settings;
}

// One of the two is set: the body after a fetch that worked, the error after one that threw.
struct Fetched {
    std::optional<QByteArray> body;
    std::optional<UpdateFeedError> error;
};

// Runs the event loop until the coroutine ends and turns the thrown error into a value that can be
// compared. The 20 s limit is for the test run and lies well above the client's own limit set in
// the drip test.
Fetched fetch(UpdateFeedClient& client, const QUrl& url)
{
    return runTask([&]() -> QCoro::Task<Fetched> {
        try {
            QByteArray body = co_await client.fetch(url);
            co_return Fetched{std::move(body), std::nullopt};
        } catch (const UpdateFeedError& error) {
            co_return Fetched{std::nullopt, error};
        }
    }, RunLimits{20s});
}

// Makes a new client for each call, so two calls share no client state. Tests that need the
// redirect count afterwards make their own client and use fetch.
Fetched fetchFrom(const UpdateFeedServer& server, UpdateFeedClient::Settings settings, const QString& path = FeedPath)
{
    UpdateFeedClient client(std::move(settings));
    return fetch(client, server.url(path));
}

// Gives the full address, with scheme, host and port, because the redirect rules are about those
// parts.
QByteArray redirectTo(const UpdateFeedServer& server, const QString& path)
{
    return server.url(path).toString().toUtf8();
}

// The server on 127.0.0.2 is the download host: not loopback, so its redirects follow the
// download-host rule.
class UpdateFeedClientTest : public ::testing::Test {
protected:
    UpdateFeedServer host{UpdateFeedServer::Transport::tls, UpdateFeedServer::OtherHost};
    UpdateFeedServer loopback;
};

// The request must give away nothing about the user: a bare product name without a version, no
// locale, no cookie and no query.
TEST_F(UpdateFeedClientTest, aFeedIsFetchedAnonymously)
{
    host.on(FeedPath, FeedReply::json(Feed));
    const Fetched fetched = fetchFrom(host, settingsFor(host));
    EXPECT_EQ(fetched.body, Feed);
    ASSERT_EQ(host.requests().size(), 1);
    const HubRequest& request = host.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, FeedPath.toUtf8()) << "no query";
    EXPECT_EQ(request.header("User-Agent"), "Corvane");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Accept-Language"), "*") << "nothing of the locale";
    EXPECT_EQ(request.header("Accept-Encoding"), "identity");
    EXPECT_EQ(request.header("Cookie"), std::nullopt);
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
}

// The chain /a, /b, /c, feed has exactly three redirects and goes through. Starting one step
// earlier makes the move from /c to the feed the fourth: it is counted, so redirects() is 4, but
// not followed, so the server sees /start, /a, /b and /c.
TEST_F(UpdateFeedClientTest, threeRedirectsOnTheDownloadHostAreFollowedAndAFourthIsRefused)
{
    host.on(u"/a"_s, FeedReply::redirect(redirectTo(host, u"/b"_s)));
    host.on(u"/b"_s, FeedReply::redirect(redirectTo(host, u"/c"_s), 301));
    host.on(u"/c"_s, FeedReply::redirect(redirectTo(host, FeedPath), 303));
    host.on(FeedPath, FeedReply::json(Feed));
    UpdateFeedClient three(settingsFor(host));
    EXPECT_EQ(fetch(three, host.url(u"/a"_s)).body, Feed);
    EXPECT_EQ(three.redirects(), 3);

    host.on(u"/start"_s, FeedReply::redirect(redirectTo(host, u"/a"_s)));
    const qsizetype before = host.requests().size();
    UpdateFeedClient four(settingsFor(host));
    EXPECT_EQ(fetch(four, host.url(u"/start"_s)).error, UpdateFeedError(UpdateFeedError::Kind::redirectRefused));
    EXPECT_EQ(four.redirects(), 4);
    EXPECT_EQ(host.requests().size() - before, 4) << "the fourth redirect's address is never asked";
}

// Each address differs from the download host's origin in one point: scheme, host, port or an
// added user name. The last one leads to the very same server and is refused all the same.
TEST_F(UpdateFeedClientTest, redirectsAwayFromTheDownloadHostAreRefusedBeforeAnyRequest)
{
    const QByteArray port = QByteArray::number(host.port());
    struct Case {
        const char* name;
        QByteArray location;
    };
    const Case cases[] = {
        {"http", "http://127.0.0.2:" + port + "/releases/v1.json"},
        {"anotherHost", "https://127.0.0.1:" + port + "/releases/v1.json"},
        {"port8443", "https://127.0.0.2:8443/releases/v1.json"},
        {"userName", "https://user@127.0.0.2:" + port + "/releases/v1.json"},
    };
    // The feed is there to be had, so a redirect followed by mistake to this server would show up
    // as a body and a second request.
    host.on(FeedPath, FeedReply::json(Feed));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.on(u"/moved"_s, FeedReply::redirect(c.location));
        const qsizetype before = host.requests().size();
        EXPECT_EQ(fetchFrom(host, settingsFor(host), u"/moved"_s).error,
                  UpdateFeedError(UpdateFeedError::Kind::redirectRefused));
        // The one request is for /moved itself.
        EXPECT_EQ(host.requests().size() - before, 1);
    }
}

// Cookies are offered both on the redirect and on the final reply, so the client has a chance to
// return one within a fetch as well as in the next.
TEST_F(UpdateFeedClientTest, aCookieIsNeverKeptOrSent)
{
    FeedReply moved = FeedReply::redirect(redirectTo(host, FeedPath));
    moved.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "session=abc; Path=/"));
    host.on(u"/moved"_s, moved);
    FeedReply feed = FeedReply::json(Feed);
    feed.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "other=def; Path=/"));
    host.on(FeedPath, feed);
    EXPECT_EQ(fetchFrom(host, settingsFor(host), u"/moved"_s).body, Feed);
    EXPECT_EQ(fetchFrom(host, settingsFor(host)).body, Feed);
    // Two from the first fetch, /moved and then the feed, and one from the second.
    ASSERT_EQ(host.requests().size(), 3);
    for (const HubRequest& request : host.requests()) {
        SCOPED_TRACE(request.target.constData());
        EXPECT_EQ(request.header("Cookie"), std::nullopt);
        EXPECT_EQ(request.header("Authorization"), std::nullopt);
        EXPECT_EQ(request.header("User-Agent"), "Corvane");
    }
}

// Even 304 counts as blocked, and the status is carried in the error so that it can be told which
// one came.
TEST_F(UpdateFeedClientTest, everyStatusButOkIsBlockedAndCredentialsAreNeverSent)
{
    for (const int status : {304, 404, 500, 503}) {
        SCOPED_TRACE(status);
        FeedReply reply = FeedReply::json("{}");
        reply.status = status;
        host.on(FeedPath, reply);
        EXPECT_EQ(fetchFrom(host, settingsFor(host)).error, UpdateFeedError::blocked(status));
    }
    // A 401 with a Basic challenge invites a second try with credentials. The single request shows
    // that none is made.
    FeedReply challenge;
    challenge.status = 401;
    challenge.headers = {{"WWW-Authenticate", R"(Basic realm="feed")"}};
    host.on(FeedPath, challenge);
    const qsizetype before = host.requests().size();
    EXPECT_EQ(fetchFrom(host, settingsFor(host)).error, UpdateFeedError::blocked(401));
    EXPECT_EQ(host.requests().size() - before, 1);
    EXPECT_EQ(host.requests().last().header("Authorization"), std::nullopt);
}

// The limit is inclusive: 65,536 bytes come through whole and 65,537 are too many. It has to hold
// both for the length a reply declares and for the bytes that really arrive, as a reply may leave
// its length out.
TEST_F(UpdateFeedClientTest, theBodyIsCappedAt65536Bytes)
{
    FeedReply declared;
    declared.declaredLength = 70'000;  // and no byte follows: only the head can end this fetch
    host.on(u"/declared"_s, declared);
    FeedReply streamed;
    streamed.body = QByteArray(65'537, ' ');
    streamed.undeclared = true;  // and the connection stays open: only the byte count can end it
    host.on(u"/streamed"_s, streamed);
    FeedReply whole;
    // Exactly at the limit, and not JSON, since the client passes the body on unread.
    whole.body = QByteArray(65'536, 'x');
    host.on(u"/whole"_s, whole);

    const UpdateFeedError tooLarge(UpdateFeedError::Kind::tooLarge);
    EXPECT_EQ(fetchFrom(host, settingsFor(host), u"/declared"_s).error, tooLarge);
    EXPECT_EQ(fetchFrom(host, settingsFor(host), u"/streamed"_s).error, tooLarge);
    EXPECT_EQ(fetchFrom(host, settingsFor(host), u"/whole"_s).body, whole.body);
}

// The rule goes by where the fetch started, not by the client's origin. From a loopback address, a
// move to localhost is fine although the name differs, while a move to the client's own download
// host is refused.
TEST_F(UpdateFeedClientTest, aLoopbackFeedMayMoveOnlyToLoopback)
{
    loopback.on(FeedPath, FeedReply::json(Feed));
    const QByteArray port = QByteArray::number(loopback.port());
    loopback.on(u"/local"_s, FeedReply::redirect("https://localhost:" + port + "/releases/v1.json"));
    loopback.on(u"/away"_s, FeedReply::redirect(redirectTo(host, FeedPath)));
    host.on(FeedPath, FeedReply::json(Feed));
    // The origin the loopback feed moves to is the download host of this client.
    UpdateFeedClient::Settings settings = settingsFor(host);
    EXPECT_EQ(fetchFrom(loopback, settings, u"/local"_s).body, Feed);
    EXPECT_EQ(fetchFrom(loopback, settings, u"/away"_s).error, UpdateFeedError(UpdateFeedError::Kind::redirectRefused));
    // The refusal has to come before the connection, so the other server must have seen nothing.
    EXPECT_TRUE(host.requests().isEmpty());
}

// Covers five ways to lose the transfer before a whole reply is in, four by name here and the
// cancelled fetch in a later test; callers see one kind for them all.
TEST_F(UpdateFeedClientTest, transportFailuresAreOffline)
{
    const UpdateFeedError offline(UpdateFeedError::Kind::offline);
    host.on(FeedPath, FeedReply::json(Feed));
    UpdateFeedClient::Settings untrusting = settingsFor(host);
    // Without the test's TLS settings the server's certificate is not trusted and the handshake
    // fails.
    untrusting.tls.reset();
    EXPECT_EQ(fetchFrom(host, untrusting).error, offline) << "a certificate nobody vouches for";

    FeedReply cut;
    cut.cut = true;
    host.on(u"/cut"_s, cut);
    EXPECT_EQ(fetchFrom(host, settingsFor(host), u"/cut"_s).error, offline);

    // 200 bytes at one per 50 ms would take 10 s. Bytes keep coming, so a limit on silence alone
    // would not end this; the 500 ms limit on the whole fetch does.
    FeedReply drip = FeedReply::json(QByteArray(200, ' '));
    drip.dripBytes = 1;
    drip.dripEvery = 50ms;
    host.on(u"/drip"_s, drip);
    UpdateFeedClient::Settings impatient = settingsFor(host);
    impatient.resourceTimeout = 500ms;
    EXPECT_EQ(fetchFrom(host, impatient, u"/drip"_s).error, offline) << "past the whole-fetch limit";

    // Starting a server and stopping it again gives a port that was just free. The address has to
    // be taken before the reset, while the server still exists.
    auto gone = std::make_unique<UpdateFeedServer>(UpdateFeedServer::Transport::tls, UpdateFeedServer::OtherHost);
    const QUrl closed = gone->url(FeedPath);
    gone.reset();
    UpdateFeedClient refused(settingsFor(host));
    EXPECT_EQ(fetch(refused, closed).error, offline) << "nobody listening";
}

// A local file is read without any transport error but has no HTTP status, so the failure is
// unreadable and not offline.
TEST_F(UpdateFeedClientTest, aReplyThatIsNotHttpIsUnreadable)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(u"v1.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Feed);
    // Closing writes out buffered bytes before the client opens the file.
    file.close();
    UpdateFeedClient client(settingsFor(host));
    EXPECT_EQ(fetch(client, QUrl::fromLocalFile(file.fileName())).error, UpdateFeedError(UpdateFeedError::Kind::unreadable));
}

TEST_F(UpdateFeedClientTest, aCancelledFetchIsOfflineAndAbortsTheTransfer)
{
    FeedReply drip = FeedReply::json(QByteArray(100, ' '));
    drip.dripBytes = 1;
    host.on(FeedPath, drip);
    UpdateFeedClient client(settingsFor(host));
    // Copies of a token share one state: the timer cancels its own copy and the fetch sees it.
    const CancelToken token;
    const std::optional<UpdateFeedError> error = runTask([&]() -> QCoro::Task<std::optional<UpdateFeedError>> {
        // Fires from the event loop that also drives the fetch, so the cancel arrives while the
        // coroutine is suspended on the slow body.
        QTimer::singleShot(300ms, [token] { token.cancel(); });
        try {
            co_await client.fetch(host.url(FeedPath), token);
        } catch (const UpdateFeedError& failure) {
            co_return failure;
        }
        // Reached if the fetch finishes in spite of the cancel, which then fails the comparison
        // below.
        co_return std::nullopt;
    });
    EXPECT_EQ(error, UpdateFeedError(UpdateFeedError::Kind::offline));
}

}  // namespace
