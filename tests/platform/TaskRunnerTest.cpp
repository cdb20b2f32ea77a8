#include "support/TaskRunner.h"

#include "platform/EventLoopHop.h"
#include "platform/SignalWait.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> answerLater()
{
    co_await yieldNow();
    co_return 42;
}

QCoro::Task<> failLater()
{
    co_await yieldNow();
    throw std::logic_error("broken");
}

// Waits for a signal that never comes, until its token is cancelled.
QCoro::Task<> waitForever(CancelToken token)
{
    QObject silent;
    co_await SignalWait(&silent, &QObject::objectNameChanged, token);
    token.throwIfCancelled();
}

void missDeadline()
{
    EXPECT_THROW(runTask(&waitForever, RunLimits{.deadline = 50ms}), TaskDeadlineExceeded);
}

}  // namespace

TEST(TaskRunner, returnsTheValueOrRethrows)
{
    EXPECT_EQ(runTask(answerLater()), 42);
    EXPECT_THROW(runTask(&failLater), std::logic_error);
}

TEST(TaskRunner, aTaskStuckPastItsDeadlineFailsTheTestAndIsCancelled)
{
    EXPECT_NONFATAL_FAILURE(missDeadline(), "still running at its 50 ms deadline");
}

// How long a task holds the event loop is a matter of the machine's speed, which benchmarks
// measure: the runner judges only whether the task ends.
TEST(TaskRunner, aTaskThatHoldsTheEventLoopForAWhileStillPasses)
{
    EXPECT_EQ(runTask([]() -> QCoro::Task<int> {
                  co_await yieldNow();
                  std::this_thread::sleep_for(2500ms);
                  co_return 7;
              }),
              7);
}
