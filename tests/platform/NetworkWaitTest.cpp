#include "platform/NetworkWait.h"

#include "platform/AsyncTask.h"
#include "platform/SignalWait.h"
#include "support/TaskRunner.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A bare loopback server standing in for the hub: it accepts one request and answers only when
// told to.
class NetworkWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        manager.setProxy(QNetworkProxy::NoProxy);
    }

    QNetworkReply* get()
    {
        const QUrl url(u"http://127.0.0.1:%1/v1/state"_s.arg(server.serverPort()));
        QNetworkReply* reply = manager.get(QNetworkRequest(url));
        reply->setParent(nullptr);  // the test owns it
        return reply;
    }

    // The server side of the next connection, once its whole request head has arrived.
    QCoro::Task<QTcpSocket*> acceptRequest()
    {
        if (!server.hasPendingConnections())
            co_await SignalWait(&server, &QTcpServer::newConnection, CancelToken());
        QTcpSocket* socket = server.nextPendingConnection();
        QByteArray head;
        while (!head.contains("\r\n\r\n")) {
            if (!socket->bytesAvailable())
                co_await SignalWait(socket, &QIODevice::readyRead, CancelToken());
            head += socket->readAll();
        }
        co_return socket;
    }

    static QCoro::Task<> untilDisconnected(QTcpSocket* socket)
    {
        if (socket->state() != QAbstractSocket::UnconnectedState)
            co_await SignalWait(socket, &QAbstractSocket::disconnected, CancelToken());
    }

    QTcpServer server;
    QNetworkAccessManager manager;
};

}  // namespace

TEST_F(NetworkWaitTest, endsWhenTheReplyFinishes)
{
    const std::unique_ptr<QNetworkReply> reply(get());
    const AsyncTask hub = AsyncTask::start("hub", [this](CancelToken) -> QCoro::Task<> {
        QTcpSocket* socket = co_await acceptRequest();
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    });

    runTask(awaitReply(reply.get(), CancelToken()));

    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->readAll(), "ok");
    const CancelToken cancelled;
    cancelled.cancel();
    runTask(awaitReply(reply.get(), cancelled));  // already finished: nothing to abort
}

TEST_F(NetworkWaitTest, cancelDuringARequestAbortsItAndTheHubSeesTheConnectionClose)
{
    const std::unique_ptr<QNetworkReply> reply(get());
    const CancelToken token;
    QTcpSocket* hubSide = nullptr;
    const AsyncTask hub = AsyncTask::start("hub", [&](CancelToken) -> QCoro::Task<> {
        hubSide = co_await acceptRequest();
        token.cancel();  // the request is in flight and unanswered
    });

    EXPECT_THROW(runTask(awaitReply(reply.get(), token)), CancellationError);

    EXPECT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    ASSERT_NE(hubSide, nullptr);
    runTask(untilDisconnected(hubSide));
}

TEST_F(NetworkWaitTest, cancelledBeforeWaitingAbortsAtOnce)
{
    const std::unique_ptr<QNetworkReply> reply(get());
    const CancelToken token;
    token.cancel();

    EXPECT_THROW(runTask(awaitReply(reply.get(), token)), CancellationError);

    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
}

TEST_F(NetworkWaitTest, replyDeletedWhileWaitingDoesNotHangTheWaiter)
{
    QNetworkReply* reply = get();
    const AsyncTask hub = AsyncTask::start("hub", [this, reply](CancelToken) -> QCoro::Task<> {
        co_await acceptRequest();
        delete reply;
    });

    EXPECT_THROW(runTask(awaitReply(reply, CancelToken())), CancellationError);
}
