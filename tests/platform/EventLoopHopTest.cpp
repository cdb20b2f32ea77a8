#include "platform/EventLoopHop.h"
#include "platform/SignalWait.h"

#include "support/TaskRunner.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(EventLoopHop, yieldResumesOnALaterTurnAfterWhatWasAlreadyPosted)
{
    runTask([]() -> QCoro::Task<> {
        bool postedEarlier = false;
        QTimer::singleShot(0, [&] { postedEarlier = true; });
        co_await yieldNow();
        EXPECT_TRUE(postedEarlier);
    });
}

TEST(EventLoopHop, toMainThreadMovesACoroutineOffAWorkerAndStaysPutOnMain)
{
    QThread worker;
    worker.start();
    QObject onWorker;
    onWorker.moveToThread(&worker);
    QThread* const mainThread = QThread::currentThread();

    runTask([&]() -> QCoro::Task<> {
        QThread* before = nullptr;
        QThread* after = nullptr;
        QObject done;
        // A coroutine that starts on the worker's event loop and hops back.
        QMetaObject::invokeMethod(&onWorker, [&] {
            [](QThread** before, QThread** after, QObject* done) -> QCoro::Task<> {
                *before = QThread::currentThread();
                co_await toMainThread();
                *after = QThread::currentThread();
                done->setObjectName(u"done"_s);
            }(&before, &after, &done);
        });
        co_await SignalWait(&done, &QObject::objectNameChanged, CancelToken());
        EXPECT_EQ(before, &worker);
        EXPECT_EQ(after, mainThread);

        const TurnProbe probe;
        co_await toMainThread();
        EXPECT_FALSE(probe.turned());
    });

    worker.quit();
    worker.wait();
}
