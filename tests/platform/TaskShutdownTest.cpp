#include "platform/TaskShutdown.h"

#include "platform/AsyncTask.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QCoro::Task<> sleepOn(ManualClock* clock, CancelToken token)
{
    co_await clock->sleep(1h, token);
}

TEST(TaskShutdown, cancelsEveryTaskAndLetsItFinish)
{
    ManualClock clock;
    const int before = TaskShutdown::unfinishedTasks();
    const AsyncTask task = AsyncTask::start("sleeper", [&clock](CancelToken token) { return sleepOn(&clock, token); });
    EXPECT_EQ(TaskShutdown::unfinishedTasks(), before + 1);

    // Not cancelled, it does not end by itself.
    EXPECT_FALSE(TaskShutdown::letTasksFinish(20ms));
    EXPECT_EQ(clock.sleeping(), 1);

    TaskShutdown::cancelAll();
    EXPECT_FALSE(task.isFinished()) << "a cancelled task ends on a later turn";
    EXPECT_TRUE(TaskShutdown::letTasksFinish(5s));
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(TaskShutdown::unfinishedTasks(), before);
}

}  // namespace
