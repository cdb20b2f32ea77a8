/*
 * Checks how the portrait's clock times its ticks, what elapsed time it publishes, and which calls
 * keep or drop its start. The tests that tick hand the clock a reader of an uptime they set
 * themselves, so the elapsed values are exact while real timers decide when a tick comes. A test
 * therefore sets the uptime first and then waits for the signal, because a tick reads the uptime
 * when it fires.
 */
#include "speaker/MacPortraitClock.h"

#include "speaker/MacPortraitArtwork.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The uptime a test sets; the clock's real timers fire, and read it when they do.
struct SetUptime {
    double now = 1000;

    // The reader holds a pointer to this object, so the tests declare the SetUptime before the
    // clock and it outlives it.
    std::function<double()> reader()
    {
        return [this] { return now; };
    }
};

}  // namespace

TEST(MacPortraitClock, aimsEachTickAtTheNextFrameBoundary)
{
    struct Case {
        const char* name;
        double t;
        double delay;
    };
    // A frame at 24 a second lasts 0.041667 s. At 0.4995 the boundary at 0.5 is only 0.0005 s off,
    // yet the delay is 0.001, the least wait; exactly on a boundary a whole frame is waited, not
    // zero.
    const Case cases[] = {
        {"start", 0, 1.0 / 24},
        {"betweenFrames", 0.03, 1.0 / 24 - 0.03},
        {"onABoundary", 0.5, 1.0 / 24},
        {"justBeforeABoundary", 0.4995, 0.001},
        {"clockWentBack", -0.01, 1.0 / 24 + 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(MacPortraitClock::delayToNextFrame(c.t, 24), c.delay, 1e-12);
    }
    EXPECT_NEAR(MacPortraitClock::delayToNextFrame(0.03, 24), 0.011667, 1e-6);
}

TEST(MacPortraitClock, ticksOnTheInjectedClockAtFrameBoundaries)
{
    SetUptime uptime;
    MacPortraitClock clock(uptime.reader(), 24);
    QSignalSpy published(&clock, &MacPortraitClock::elapsedChanged);
    clock.update(true, true);
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(clock.elapsed(), 0) << "a start publishes 0 before the first tick";
    EXPECT_NEAR(clock.scheduledDelay().value(), 1.0 / 24, 1e-12);

    // The first tick reads 0.03, short of the boundary it was aimed at, so the next delay is the
    // rest of that frame: 0.041667 - 0.03 = 0.011667.
    for (const auto& [at, delay] : {std::pair{0.03, 0.011667}, {0.4995, 0.001}, {0.5, 1.0 / 24}}) {
        SCOPED_TRACE(at);
        uptime.now = 1000 + at;
        const qsizetype before = published.size();
        ASSERT_TRUE(waitUntil([&] { return published.size() > before; }));
        EXPECT_NEAR(clock.elapsed(), at, 1e-9);
        EXPECT_NEAR(clock.scheduledDelay().value(), delay, 1e-6);
    }
}

TEST(MacPortraitClock, pausingKeepsTheStartAndHidingForgetsIt)
{
    SetUptime uptime;
    MacPortraitClock clock(uptime.reader(), 24);
    QSignalSpy published(&clock, &MacPortraitClock::elapsedChanged);
    clock.update(true, false);
    EXPECT_TRUE(clock.isStarted());
    EXPECT_FALSE(clock.scheduledDelay()) << "a still face never ticks";
    uptime.now += 2;
    // The one signal so far came from the start; 100 ms would hold two frames of a moving face.
    EXPECT_FALSE(spinUntil([&] { return published.size() > 1; }, std::chrono::milliseconds(100)));

    clock.update(true, true);
    uptime.now += 0.01;
    ASSERT_TRUE(waitUntil([&] { return published.size() > 1; }));
    // The start is still at 1000, so 2 s of pause and 0.01 s of motion make 2.01.
    EXPECT_NEAR(clock.elapsed(), 2.01, 1e-9) << "the pause counts";

    clock.update(false, true);
    EXPECT_FALSE(clock.isStarted());
    EXPECT_FALSE(clock.scheduledDelay());
    // Hiding dropped the start, so this one counts from the present uptime, 1002.01, and publishes
    // 0 again.
    clock.update(true, true);
    EXPECT_EQ(clock.elapsed(), 0);
    clock.stop();
    EXPECT_FALSE(clock.isMoving());
    EXPECT_FALSE(clock.isStarted());
    EXPECT_FALSE(clock.scheduledDelay());
}

TEST(MacPortraitClock, runsAtTheArtworksRateOrFiftyThirdsWithout)
{
    EXPECT_DOUBLE_EQ(MacPortraitClock::framesPerSecond(nullptr), 50.0 / 3.0);
    ASSERT_TRUE(MacPortraitArtwork::shared());
    EXPECT_DOUBLE_EQ(MacPortraitClock::framesPerSecond(MacPortraitArtwork::shared()),
                     MacPortraitArtwork::shared()->manifest().fps);
}
