#include "platform/TimerSleeper.h"

#include "support/TaskRunner.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(TimerSleeper, cancelDuringASleepWakesAtOnceAndThrows)
{
    TimerSleeper sleeper;
    const CancelToken token;
    QTimer::singleShot(10ms, [token] { token.cancel(); });
    // An hour-long sleep that did not wake would miss runTask's deadline.
    EXPECT_THROW(runTask(sleeper.sleep(1h, token)), CancellationError);
}

TEST(TimerSleeper, cancelledTokenThrowsWithoutSleeping)
{
    TimerSleeper sleeper;
    const CancelToken token;
    token.cancel();
    const TurnProbe probe;
    EXPECT_THROW(runTask(sleeper.sleep(1h, token)), CancellationError);
    EXPECT_FALSE(probe.turned());
}

TEST(TimerSleeper, shortSleepEndsNoEarlierThanAsked)
{
    QElapsedTimer elapsed;
    elapsed.start();
    runTask(TimerSleeper().sleep(Sleeper::Seconds(0.0205), CancelToken()));
    EXPECT_GE(elapsed.nsecsElapsed(), 20'500'000);
    runTask(TimerSleeper().sleep(-1s, CancelToken()));
}
