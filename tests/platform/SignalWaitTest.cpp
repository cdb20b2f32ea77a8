#include "platform/SignalWait.h"

#include "support/TaskRunner.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

class Sender final : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void progressed(int percent, const QString& note);
};

struct Case {
    const char* name;
    std::function<void(Sender*&, const CancelToken&)> act;
    SignalWait::End expected;
};

}  // namespace

TEST(SignalWait, endsWithWhicheverComesFirstAndResumesOnlyAfterTheActorReturned)
{
    const Case cases[] = {
        {"emitted", [](Sender*& sender, const CancelToken&) { Q_EMIT sender->progressed(50, {}); },
         SignalWait::End::Emitted},
        {"cancelled", [](Sender*&, const CancelToken& token) { token.cancel(); }, SignalWait::End::Cancelled},
        {"senderDestroyed",
         [](Sender*& sender, const CancelToken&) {
             delete sender;
             sender = nullptr;
         },
         SignalWait::End::SenderDestroyed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sender* sender = new Sender;
        const CancelToken token;
        bool actorReturned = false;
        QTimer::singleShot(0, [&] {
            c.act(sender, token);
            if (sender)
                Q_EMIT sender->progressed(100, {});  // a later event changes nothing
            actorReturned = true;
        });

        const auto end = runTask([&]() -> QCoro::Task<SignalWait::End> {
            const auto end = co_await SignalWait(sender, &Sender::progressed, token);
            EXPECT_TRUE(actorReturned);
            co_return end;
        });

        EXPECT_EQ(end, c.expected);
        delete sender;
    }
}

TEST(SignalWait, decidedBeforeWaitingDoesNotSuspend)
{
    Sender sender;
    const CancelToken cancelled;
    cancelled.cancel();
    runTask([&]() -> QCoro::Task<> {
        const TurnProbe probe;
        EXPECT_EQ(co_await SignalWait(&sender, &Sender::progressed, cancelled), SignalWait::End::Cancelled);
        EXPECT_EQ(co_await SignalWait(static_cast<Sender*>(nullptr), &Sender::progressed, CancelToken()),
                  SignalWait::End::SenderDestroyed);
        EXPECT_FALSE(probe.turned());
    });
}

TEST(SignalWait, eventsFromOtherThreadsResumeTheWaiterOnItsOwnThread)
{
    QThread worker;
    worker.start();
    auto* sender = new Sender;
    sender->moveToThread(&worker);
    QThread* const mainThread = QThread::currentThread();

    runTask([&]() -> QCoro::Task<> {
        QMetaObject::invokeMethod(sender, [sender] { Q_EMIT sender->progressed(1, {}); }, Qt::QueuedConnection);
        EXPECT_EQ(co_await SignalWait(sender, &Sender::progressed, CancelToken()), SignalWait::End::Emitted);
        EXPECT_EQ(QThread::currentThread(), mainThread);

        const CancelToken token;
        std::thread canceller([token] { token.cancel(); });
        EXPECT_EQ(co_await SignalWait(sender, &Sender::progressed, token), SignalWait::End::Cancelled);
        EXPECT_EQ(QThread::currentThread(), mainThread);
        canceller.join();

        // Dies on the worker thread, once the wait below has begun.
        QTimer::singleShot(0, [sender] { sender->deleteLater(); });
        EXPECT_EQ(co_await SignalWait(sender, &Sender::progressed, CancelToken()), SignalWait::End::SenderDestroyed);
        EXPECT_EQ(QThread::currentThread(), mainThread);
    });

    worker.quit();
    worker.wait();
}

#include "SignalWaitTest.moc"
