#include "speaker/MacPanelMeterLoop.h"

#include "speaker/MacGlowVisualModel.h"
#include "speaker/MacMeterReader.h"
#include "support/ManualClock.h"
#include "support/PlaybackMeterFile.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

TEST(MacPanelMeterLoop, stepIntervalFollowsMotionVoiceAndEyes)
{
    struct Case {
        const char* name;
        bool lowMotion;
        bool voiced;
        double eyes;
        double seconds;
    };
    const Case cases[] = {
        {"silentDark", false, false, 0, 0.1},
        {"voiced", false, true, 0, 0.04},
        {"eyesLit", false, false, 0.3, 0.04},
        {"lowMotionWhileVoiced", true, true, 0.3, 0.25},
        {"lowMotionSilent", true, false, 0, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(MacPanelMeterLoop::stepInterval(c.lowMotion, c.voiced, c.eyes).count(), c.seconds);
    }
}

HubState stateWith(bool muted, std::optional<bool> speakerOnline, bool listed = true)
{
    HubState state;
    state.speaker = u"mac"_s;
    state.muted = muted;
    Device other;
    other.id = u"phone"_s;
    other.online = false;
    state.devices.append(other);
    if (listed) {
        Device speaker;
        speaker.id = u"mac"_s;
        speaker.online = speakerOnline;
        state.devices.append(speaker);
    }
    return state;
}

TEST(MacPanelMeterLoop, meterIsActiveOnlyForASurfaceOnScreenPlayingHere)
{
    struct Case {
        const char* name;
        bool onScreen;
        bool playback;
        std::optional<HubState> state;
        bool active;
    };
    const Case cases[] = {
        {"allSet", true, true, stateWith(false, true), true},
        {"offScreen", false, true, stateWith(false, true), false},
        {"noLocalPlayback", true, false, stateWith(false, true), false},
        {"stateUnknown", true, true, std::nullopt, false},
        {"muted", true, true, stateWith(true, true), false},
        {"speakerOffline", true, true, stateWith(false, false), false},
        {"speakerOnlineUnknown", true, true, stateWith(false, std::nullopt), true},
        {"speakerNotListed", true, true, stateWith(false, true, false), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacPanelMeterLoop::meterActive(c.onScreen, c.playback, c.state), c.active);
    }
}

TEST(MacPanelMeterLoop, speakingNeedsALineOrAPlayingLocalPlayback)
{
    MacLocalPlayback playing;
    playing.playing = true;
    EXPECT_TRUE(MacPanelMeterLoop::speakingNow(true, std::nullopt));
    EXPECT_TRUE(MacPanelMeterLoop::speakingNow(false, playing));
    EXPECT_FALSE(MacPanelMeterLoop::speakingNow(false, MacLocalPlayback{}));
    EXPECT_FALSE(MacPanelMeterLoop::speakingNow(false, std::nullopt));
}

// A loop on a manual clock whose meter folder and reads are counted.
struct MeterFixture : ::testing::Test {
    MeterFixture()
    {
        loop.read = [reads = reads](const QString& folder, bool mayWait) {
            EXPECT_EQ(folder, u"/meter"_s);
            EXPECT_TRUE(mayWait) << "a folder that is not on a local disk is read off the main thread";
            ++*reads;
            return std::optional(MacMeterReader{folder}.look());
        };
    }

    // Moves time on by `steps` pauses of `pause`, each once the loop sleeps: every read runs on
    // another thread, so the loop needs more than one event-loop turn to sleep again.
    void runSteps(int steps, std::chrono::milliseconds pause)
    {
        for (int step = 0; step < steps; ++step) {
            ASSERT_TRUE(waitUntil([&] { return clock.sleeping() > 0; }));
            runTask(clock.advance(pause));
        }
    }

    ManualClock clock;
    MacGlowVisualModel visuals;
    std::optional<QString> folder = u"/meter"_s;
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    MacPanelMeterLoop loop{visuals, [this] { return folder; }, clock, clock};
};

TEST_F(MeterFixture, readsTenTimesASecondWhileSilentAndFourWithLowMotion)
{
    loop.setKey({true, false});
    runSteps(10, 100ms);
    // The first read comes at once, then one after every 0.1 s.
    ASSERT_TRUE(waitUntil([&] { return reads->load() == 11; }));

    loop.setKey({true, true});
    ASSERT_TRUE(waitUntil([&] { return reads->load() == 12; }));
    // A pause shorter than 0.25 s wakes nobody.
    ASSERT_TRUE(waitUntil([&] { return clock.sleeping() > 0; }));
    runTask(clock.advance(240ms));
    EXPECT_EQ(reads->load(), 12);
    runTask(clock.advance(10ms));
    ASSERT_TRUE(waitUntil([&] { return reads->load() == 13; }));
    runSteps(3, 250ms);
    ASSERT_TRUE(waitUntil([&] { return reads->load() == 16; }));
}

TEST_F(MeterFixture, aStoppedKeyReadsNothing)
{
    loop.setKey({false, false});
    QTest::qWait(20);
    runTask(clock.advance(1s));
    EXPECT_EQ(reads->load(), 0);
    EXPECT_EQ(clock.sleeping(), 0);
    EXPECT_EQ(loop.glowContext(), MacGlowContext{});
}

TEST_F(MeterFixture, noMeterFolderEndsTheRunUntilTheKeyChanges)
{
    folder.reset();
    loop.setKey({true, false});
    QTest::qWait(50);
    runTask(clock.advance(1s));
    EXPECT_EQ(reads->load(), 0);
    EXPECT_EQ(clock.sleeping(), 0);
}

TEST_F(MeterFixture, aNewKeyCancelsTheRunningLoop)
{
    loop.setKey({true, false});
    runSteps(2, 100ms);
    loop.setKey({false, false});
    ASSERT_TRUE(waitUntil([&] { return clock.sleeping() == 0; }));
    // A read handed to another thread just before the change still runs; it is the last.
    QThreadPool::globalInstance()->waitForDone();
    const int before = reads->load();
    runTask(clock.advance(1s));
    EXPECT_EQ(reads->load(), before);
}

// The loop judges a block by its own clock, the one that paces it: a block stamped now on that
// clock stays fresh however long the machine takes to read it, until that clock moves on.
TEST(MacPanelMeterLoop, judgesTheMeterOnTheClockThatPacesIt)
{
    ManualClock clock;
    MacGlowVisualModel visuals;
    QTemporaryDir folder;
    ASSERT_TRUE(PlaybackMeterFile::write(folder.path(), {"ada"}, clock.uptime()));
    std::this_thread::sleep_for(600ms);  // longer than a block stays fresh, on the system's clock
    MacPanelMeterLoop loop{visuals, [root = folder.path()] { return std::optional(root); }, clock, clock};
    loop.setKey({true, false});
    ASSERT_TRUE(waitUntil([&] { return loop.glowContext().voice == u"ada"_s; }));

    ASSERT_TRUE(waitUntil([&] { return clock.sleeping() > 0; }));
    runTask(clock.advance(400ms));
    EXPECT_EQ(loop.glowContext().voice, u"ada"_s);
    runTask(clock.advance(100ms));
    EXPECT_TRUE(waitUntil([&] { return loop.glowContext() == MacGlowContext{std::nullopt, std::nullopt, true}; }))
        << "stale";
}

}  // namespace
