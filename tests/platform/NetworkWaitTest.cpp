#include "platform/NetworkWait.h"

#include "support/LogCapture.h"
#include "support/TaskRunner.h"
#include "support/TestHub.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class NetworkWaitTest : public ::testing::Test {
protected:
    void SetUp() override { manager.setProxy(QNetworkProxy::NoProxy); }

    std::unique_ptr<QNetworkReply> getState()
    {
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(hub.url(u"/v1/state"_s))));
        reply->setParent(nullptr);
        return reply;
    }

    // Runs `action` once the hub holds the request unanswered, the request being in flight.
    void whenHeld(std::function<void()> action)
    {
        hub.on("GET", u"/v1/state"_s).reply(HubReply::status(200).held());
        QObject::connect(&hub, &TestHub::replyHeld, &hub, std::move(action));
    }

    TestHub hub;
    QNetworkAccessManager manager;
};

}  // namespace

TEST_F(NetworkWaitTest, endsWhenTheReplyFinishes)
{
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    const auto reply = getState();

    runTask(awaitReply(reply.get(), CancelToken()));

    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->readAll(), R"({"ok":true})");
    const CancelToken cancelled;
    cancelled.cancel();
    runTask(awaitReply(reply.get(), cancelled));  // already finished: nothing to abort
}

TEST_F(NetworkWaitTest, cancelDuringARequestAbortsItAndTheHubSeesTheConnectionClose)
{
    const CancelToken token;
    whenHeld([token] { token.cancel(); });
    const auto reply = getState();

    EXPECT_THROW(runTask(awaitReply(reply.get(), token)), CancellationError);

    EXPECT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    ASSERT_EQ(hub.requests().size(), 1);
    EXPECT_TRUE(hub.waitForClientClose(hub.requests().front().connection));
}

TEST_F(NetworkWaitTest, cancelledBeforeWaitingAbortsAtOnce)
{
    const auto reply = getState();
    const CancelToken token;
    token.cancel();

    EXPECT_THROW(runTask(awaitReply(reply.get(), token)), CancellationError);

    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
}

TEST_F(NetworkWaitTest, replyDeletedWhileWaitingDoesNotHangTheWaiter)
{
    auto reply = getState();
    QNetworkReply* const waitedOn = reply.get();
    whenHeld([&reply] { reply.reset(); });

    EXPECT_THROW(runTask(awaitReply(waitedOn, CancelToken())), CancellationError);
    EXPECT_EQ(reply, nullptr);
}

// A reply with an error of its own, reported or on its way, is about to end, and an abort would
// report a second error, which Qt refuses with a warning: it is left to end. Qt reports a 404 just
// before the finish, and a 401 (a challenge nobody answers) as soon as the headers came.
TEST_F(NetworkWaitTest, aReplyWithAnErrorOfItsOwnIsLeftToEnd)
{
    const struct {
        const char* name;
        HubReply reply;
        bool atHeaders;  // else once it reported its error
        QNetworkReply::NetworkError error;
    } cases[] = {
        {"reported", HubReply::error(404, u"missing"_s, u"no state here"_s), false, QNetworkReply::ContentNotFoundError},
        {"onItsWay", HubReply::error(401, u"unauthorized"_s, u"who are you"_s), true,
         QNetworkReply::AuthenticationRequiredError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("GET", u"/v1/state"_s).reply(c.reply);
        const auto reply = getState();
        const LogCapture log;
        bool tried = false;
        const auto tryAbort = [&] {
            tried = tried || reply->isRunning();
            abortRunning(*reply);
        };
        if (c.atHeaders)
            QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, tryAbort);
        else
            QObject::connect(reply.get(), &QNetworkReply::errorOccurred, tryAbort);

        runTask(awaitReply(reply.get(), CancelToken()));

        EXPECT_TRUE(tried);
        EXPECT_EQ(reply->error(), c.error);
        EXPECT_FALSE(log.messages(QtWarningMsg).join(u'\n').contains(u"only be called once"_s)) << "a second error";
    }
}
