#include "platform/TaskGroup.h"

#include "support/ManualClock.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

class TaskGroupTest : public ::testing::Test {
protected:
    // A child that sleeps `seconds` on the manual clock, then returns them.
    auto sleeper(int seconds)
    {
        return [this, seconds](CancelToken token) -> QCoro::Task<int> {
            try {
                co_await clock.sleep(std::chrono::seconds(seconds), token);
            } catch (const CancellationError&) {
                ++cancelledChildren;
                throw;
            }
            co_return seconds;
        };
    }

    // Moves the clock on from a task of its own while the test awaits the group.
    AsyncTask advanceLater(Sleeper::Seconds step)
    {
        return AsyncTask::start("advance", [this, step](CancelToken) { return clock.advance(step); });
    }

    ManualClock clock;
    int cancelledChildren = 0;
};

}  // namespace

TEST_F(TaskGroupTest, nextHandsResultsInTheOrderChildrenEnd)
{
    const auto order = runTask([&]() -> QCoro::Task<std::vector<int>> {
        TaskGroup<int> group;
        for (const int seconds : {3, 1, 2})
            group.add(sleeper(seconds));
        const AsyncTask driver = advanceLater(5s);
        std::vector<int> order;
        while (const auto value = co_await group.next())
            order.push_back(*value);
        co_return order;
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(TaskGroupTest, allHandsTheResultsNotYetTakenInTheOrderAdded)
{
    const auto values = runTask([&]() -> QCoro::Task<std::vector<int>> {
        TaskGroup<int> group;
        for (const int seconds : {3, 1, 4, 2})
            group.add(sleeper(seconds));
        const AsyncTask driver = advanceLater(5s);
        EXPECT_EQ(co_await group.next(), 1);
        co_return co_await group.all();
    });
    EXPECT_EQ(values, (std::vector<int>{3, 4, 2}));
}

TEST_F(TaskGroupTest, firstFailureCancelsTheOthersAndIsRethrownOnceTheyEnded)
{
    runTask([&]() -> QCoro::Task<> {
        TaskGroup<int> group;
        group.add(sleeper(60));
        group.add([this](CancelToken token) -> QCoro::Task<int> {
            co_await clock.sleep(1s, token);
            throw std::runtime_error("hub unreachable");
        });
        group.add(sleeper(90));
        const AsyncTask driver = advanceLater(2s);
        try {
            co_await group.all();
            ADD_FAILURE() << "all() should have thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "hub unreachable");
        }
        EXPECT_EQ(cancelledChildren, 2);
        EXPECT_EQ(clock.sleeping(), 0);
    });
}

TEST_F(TaskGroupTest, cancellingTheGroupOrItsParentCancelsTheChildren)
{
    struct Case {
        const char* name;
        std::function<void(TaskGroup<int>&, const CancelToken& parent)> cancel;
    };
    const Case cases[] = {
        {"cancelAll", [](TaskGroup<int>& group, const CancelToken&) { group.cancelAll(); }},
        {"parentCancelled", [](TaskGroup<int>&, const CancelToken& parent) { parent.cancel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cancelledChildren = 0;
        runTask([&]() -> QCoro::Task<> {
            const CancelToken parent;
            TaskGroup<int> group(parent);
            group.add(sleeper(10));
            group.add(sleeper(20));
            c.cancel(group, parent);
            EXPECT_TRUE(group.token().isCancelled());
            bool threw = false;
            try {
                co_await group.next();
            } catch (const CancellationError&) {
                threw = true;
            }
            EXPECT_TRUE(threw);
            EXPECT_EQ(cancelledChildren, 2);
        });
    }
}

TEST_F(TaskGroupTest, destroyingTheGroupCancelsChildrenStillRunning)
{
    runTask([&]() -> QCoro::Task<> {
        {
            TaskGroup<int> group;
            group.add(sleeper(10));
            EXPECT_EQ(clock.sleeping(), 1);
        }
        co_await yieldNow();
        EXPECT_EQ(cancelledChildren, 1);
        EXPECT_EQ(clock.sleeping(), 0);
    });
}

TEST_F(TaskGroupTest, voidChildrenAndAnEmptyGroup)
{
    runTask([&]() -> QCoro::Task<> {
        TaskGroup<void> group;
        EXPECT_EQ(co_await group.next(), std::nullopt);
        int ran = 0;
        for (int i = 0; i < 3; ++i) {
            group.add([&ran](CancelToken) -> QCoro::Task<> {
                co_await yieldNow();
                ++ran;
            });
        }
        EXPECT_EQ((co_await group.all()).size(), 3u);
        EXPECT_EQ(ran, 3);
        EXPECT_EQ(co_await group.next(), std::nullopt);
    });
}
