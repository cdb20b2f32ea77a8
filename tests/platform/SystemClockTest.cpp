#include "platform/SystemClock.h"

#include <QDateTime>

#include <gtest/gtest.h>

TEST(SystemClock, readsTheMachinesClocks)
{
    const SystemClock clock;
    const double wallBefore = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const double uptime = clock.uptime();
    const double continuous = clock.continuous();
    const double wall = clock.wallSeconds();
    const QDateTime wallTime = clock.wallTime();

    EXPECT_NEAR(wall, wallBefore, 1.0);
    EXPECT_EQ(wallTime.timeSpec(), Qt::UTC);
    EXPECT_NEAR(static_cast<double>(wallTime.toMSecsSinceEpoch()) / 1000.0, wall, 0.5);
    EXPECT_GT(uptime, 0.0);
    EXPECT_GE(continuous + 1e-3, uptime);  // boot time also counts time asleep
    EXPECT_GE(clock.uptime(), uptime);
    EXPECT_GE(clock.continuous(), continuous);
}
