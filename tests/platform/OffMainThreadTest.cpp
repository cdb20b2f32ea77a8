#include "platform/OffMainThread.h"

#include "platform/EventLoopHop.h"

#include "support/TaskRunner.h"

#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct DecodeFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
    int offset = 0;
};

}  // namespace

TEST(OffMainThread, returnsTheValueComputedOnAPoolThreadBackOnTheCaller)
{
    QThread* const mainThread = QThread::currentThread();
    runTask([&]() -> QCoro::Task<> {
        auto work = [input = std::make_unique<int>(20)] {  // move-only work compiles and runs
            return std::pair(*input + 1, QThread::currentThread());
        };
        const auto result = co_await runOffMainThread(std::move(work));
        EXPECT_EQ(result.first, 21);
        EXPECT_NE(result.second, mainThread);
        EXPECT_EQ(QThread::currentThread(), mainThread);
    });
}

TEST(OffMainThread, rethrowsTheWorksExceptionAsThrown)
{
    runTask([]() -> QCoro::Task<> {
        try {
            co_await runOffMainThread([]() -> int {
                DecodeFailure failure("bad header");
                failure.offset = 12;
                throw failure;
            });
            ADD_FAILURE() << "expected DecodeFailure";
        } catch (const DecodeFailure& failure) {
            EXPECT_STREQ(failure.what(), "bad header");
            EXPECT_EQ(failure.offset, 12);
        }
        bool ran = false;
        co_await runOffMainThread([&ran] { ran = true; });  // captures nothing to destroy
        EXPECT_TRUE(ran);
    });
}

TEST(OffMainThread, runsACoroutineOnAnotherThreadsLoopAndResumesOnTheCaller)
{
    QThread worker;
    QObject context;
    context.moveToThread(&worker);
    worker.start();
    QThread* const mainThread = QThread::currentThread();
    runTask([&]() -> QCoro::Task<> {
        const QThread* ranOn = co_await runOnThreadOf(&context, []() -> QCoro::Task<QThread*> {
            co_await yieldNow();  // suspends and resumes on the context's loop
            co_return QThread::currentThread();
        });
        EXPECT_EQ(ranOn, &worker);
        EXPECT_EQ(QThread::currentThread(), mainThread);
        try {
            co_await runOnThreadOf(&context, []() -> QCoro::Task<> { throw DecodeFailure("late"); });
            ADD_FAILURE() << "expected DecodeFailure";
        } catch (const DecodeFailure& failure) {
            EXPECT_STREQ(failure.what(), "late");
        }
    });
    worker.quit();
    worker.wait();
}

TEST(OffMainThread, aContextGoneBeforeTheCoroutineStartsEndsAsCancelled)
{
    auto* context = new QObject;
    bool started = false;
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> running = runOnThreadOf(context, [&started]() -> QCoro::Task<> {
            started = true;
            co_return;
        });
        delete context;  // the queued call goes with it
        EXPECT_THROW(co_await running, CancellationError);
    });
    EXPECT_FALSE(started);
}
