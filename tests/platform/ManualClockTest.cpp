#include "support/ManualClock.h"

#include "platform/AsyncTask.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ManualClock, readingsMoveOnlyWhenTold)
{
    ManualClock clock;
    const double wall = clock.wallSeconds();
    const double uptime = clock.uptime();
    const double continuous = clock.continuous();

    runTask(clock.advance(1.5s));
    EXPECT_DOUBLE_EQ(clock.wallSeconds(), wall + 1.5);
    EXPECT_DOUBLE_EQ(clock.uptime(), uptime + 1.5);
    EXPECT_DOUBLE_EQ(clock.continuous(), continuous + 1.5);

    clock.passAsleep(60s);
    EXPECT_DOUBLE_EQ(clock.wallSeconds(), wall + 61.5);
    EXPECT_DOUBLE_EQ(clock.uptime(), uptime + 1.5);
    EXPECT_DOUBLE_EQ(clock.continuous(), continuous + 61.5);

    clock.setWallSeconds(100.25);
    EXPECT_EQ(clock.wallTime(), QDateTime::fromMSecsSinceEpoch(100'250, Qt::UTC));
    EXPECT_DOUBLE_EQ(clock.uptime(), uptime + 1.5);
}

TEST(ManualClock, advanceWakesALoopAtEachOfItsDeadlines)
{
    ManualClock clock;
    const double start = clock.uptime();
    std::vector<double> wakes;
    const AsyncTask poller = AsyncTask::start("poll", [&](CancelToken token) -> QCoro::Task<> {
        for (;;) {
            co_await clock.sleep(10s, token);
            wakes.push_back(clock.uptime() - start);
        }
    });

    runTask(clock.advance(35s));

    EXPECT_EQ(wakes, (std::vector<double>{10, 20, 30}));
    EXPECT_DOUBLE_EQ(clock.uptime() - start, 35);
    EXPECT_EQ(clock.sleeping(), 1);
    poller.cancel();
    runTask(poller.whenFinished());
    EXPECT_EQ(clock.sleeping(), 0);
}

TEST(ManualClock, sleepsEndInDeadlineOrderThenInTheOrderTheyBegan)
{
    ManualClock clock;
    std::vector<int> woken;
    std::vector<AsyncTask> sleepers;
    const std::pair<int, double> plan[] = {{1, 3.0}, {2, 1.0}, {3, 3.0}, {4, 2.0}, {5, 0.0}};
    for (const auto& [id, seconds] : plan) {
        sleepers.push_back(AsyncTask::start("sleeper", [&clock, &woken, id, seconds](CancelToken token) -> QCoro::Task<> {
            co_await clock.sleep(Sleeper::Seconds(seconds), token);
            woken.push_back(id);
        }));
    }

    runTask(clock.advance(2.5s));
    EXPECT_EQ(woken, (std::vector<int>{5, 2, 4}));
    runTask(clock.advance(1s));
    EXPECT_EQ(woken, (std::vector<int>{5, 2, 4, 1, 3}));
}

TEST(ManualClock, cancelledOrOrphanedSleepsThrow)
{
    auto clock = std::make_unique<ManualClock>();
    const CancelToken token;
    runTask([&]() -> QCoro::Task<> {
        bool cancelled = false;
        QTimer::singleShot(0, [token] { token.cancel(); });
        try {
            co_await clock->sleep(1h, token);
        } catch (const CancellationError&) {
            cancelled = true;
        }
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(clock->sleeping(), 0);

        bool orphaned = false;
        QTimer::singleShot(0, [&clock] { clock.reset(); });
        try {
            co_await clock->sleep(1h, CancelToken());
        } catch (const CancellationError&) {
            orphaned = true;
        }
        EXPECT_TRUE(orphaned);
    });
}
