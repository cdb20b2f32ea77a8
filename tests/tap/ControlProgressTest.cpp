/*
 * Tests the record of completed control passes and the watchdog that looks at it. Lease and
 * watchdog timing run on simulated nanosecond clocks, so limits of seconds are checked to the
 * nanosecond without waiting for them. A real child process then shows which exit status a blocked
 * loop ends with, and the last test asks for that status directly.
 */
#include "ControlProgress.h"
#include "TapTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr std::uint64_t Second = 1'000'000'000;
// Inside this namespace the constant hides the support class of the same name, which is why the
// class is written ::Child below.
const std::string Child = TAP_TEST_CHILD_PATH;

TEST(ControlProgress, leaseAndStaleness)
{
    const std::uint64_t t = 100 * Second;
    ControlProgress progress(t);
    EXPECT_FALSE(progress.ducking(t));
    progress.complete(t, true);
    // The lease lasts less than 1.5 seconds: at 1.4 ducking holds, and at exactly 1.5 it has ended
    // and the pass counts as stale. A pass completed with false ends ducking at once.
    EXPECT_TRUE(progress.ducking(t + 1'400'000'000));
    EXPECT_FALSE(progress.ducking(t + 1'500'000'000));
    EXPECT_FALSE(progress.stale(t + 1'490'000'000, ControlProgress::audioLease));
    EXPECT_TRUE(progress.stale(t + 1'500'000'000, ControlProgress::audioLease));
    EXPECT_FALSE(progress.stale(t - 1, ControlProgress::audioLease));  // a pass in the future
    progress.complete(t, false);
    EXPECT_FALSE(progress.ducking(t));
}

TEST(ControlWatchdog, callsStalledOnEveryLookOnceTheLoopStopsOnItsClock)
{
    std::atomic<std::uint64_t> clock{10 * Second};
    std::atomic<int> stalls{0};
    ControlProgress progress(clock.load());
    {
        // The callback runs on the watchdog's own thread, hence the atomics, which are declared
        // outside this scope so that they outlive it. The twenty passes advance the clock by 10
        // seconds in steps of 0.5, never 5 without a pass. Afterwards 4,999,999,999 ns is still
        // quiet, and one more nanosecond reaches the limit.
        const ControlWatchdog watchdog(progress, 5 * Second, 2'000'000, [&] { ++stalls; }, [&] { return clock.load(); });
        // A loop that completes its passes never triggers it.
        for (int pass = 0; pass < 20; ++pass) {
            clock += Second / 2;
            progress.complete(clock.load(), false);
            ::usleep(2000);
        }
        EXPECT_EQ(stalls.load(), 0);
        clock += 4'999'999'999;
        ::usleep(20'000);
        EXPECT_EQ(stalls.load(), 0);
        clock += 1;
        EXPECT_TRUE(waitUntil([&] { return stalls.load() >= 3; }));
    }
    // Leaving the scope destroyed the watchdog, so the count must stay put from here on.
    const int afterCancel = stalls.load();
    ::usleep(20'000);
    EXPECT_EQ(stalls.load(), afterCancel);
}

// A real child whose loop blocks: the watchdog ends it with 0 when its end was asked for.
TEST(ControlWatchdog, aStalledLoopEndsWithTheStatusOfWhatWasAsked)
{
    struct Case {
        const char* name;
        bool stopMarker;
        bool terminate;
        int expected;
    };
    const Case cases[] = {
        {"hungOnItsOwn", false, false, 1},
        {"userChoseOff", true, false, 0},
        {"terminated", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        if (c.stopMarker)
            writeFile(dir.file("tap-stop"), "");
        ::Child child(Child, {"tap-child"},
                      {{"TAP_CHILD_MODE", "stall"},
                       {"TAP_CHILD_STOP", dir.file("tap-stop")},
                       {"TAP_CHILD_READY", dir.file("ready")},
                       {"TAP_CHILD_STALL", dir.file("stall")},
                       {"TAP_CHILD_AFTER_MS", "2000"},
                       {"TAP_CHILD_EVERY_MS", "50"}});
        // The child must have reported itself ready before it is signalled or stalled; otherwise
        // the case could hit a process that is still starting.
        ASSERT_TRUE(waitUntil([&] { return ::access(dir.file("ready").c_str(), F_OK) == 0; }));
        if (c.terminate)
            ::kill(child.pid(), SIGTERM);
        // A loop that keeps its passes lives on, signal or not.
        EXPECT_EQ(child.wait(0.5), -1);
        writeFile(dir.file("stall"), "");
        EXPECT_EQ(child.wait(30), c.expected);
    }
}

TEST(ControlWatchdog, exitStatusWithoutALoop)
{
    const TempDir dir;
    EXPECT_EQ(watchdogExitStatus(false, dir.file("tap-stop")), 1);
    EXPECT_EQ(watchdogExitStatus(true, dir.file("tap-stop")), 0);
    // The link's target does not exist, yet the marker counts as present, so the check must look
    // at the link itself and not follow it.
    makeLink(dir.file("nowhere"), dir.file("tap-stop"));
    EXPECT_EQ(watchdogExitStatus(false, dir.file("tap-stop")), 0);
}

}  // namespace
