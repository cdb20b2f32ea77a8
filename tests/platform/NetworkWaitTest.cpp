#include "platform/NetworkWait.h"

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
