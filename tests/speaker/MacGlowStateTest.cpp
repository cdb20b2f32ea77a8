/*
 * Steps a MacGlowState through meter readings at made-up clock times, in seconds, and checks the
 * levels it reaches. Active bands enter a history, the pools ease toward frames of that history,
 * and the eyes ease toward a level taken from the pools. Voice and metadata stay in the state for
 * MacGlowContext to copy. Each case starts from a new state, because a step's result depends on
 * the steps before it.
 */
#include "speaker/MacGlowState.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The expected gain of a pool, between 0.66 and 1: about 0.973 for pool 0 and 0.717 for pool 4.
double gain(int pool)
{
    return 0.83 + 0.17 * std::sin(7.0 * pool + 1.0);
}

MacMeterReading active(MacMeterFrame::Bands bands, const QString& voice = u"Mirel"_s)
{
    MacMeterMetadata metadata;
    metadata.title = u"Fix tests"_s;
    return MacMeterReading::active({voice, bands, metadata});
}

}  // namespace

TEST(MacGlowState, firstStepEasesEachPoolTowardItsBandOverTheAssumedInterval)
{
    MacGlowState state;
    // With no earlier step to measure from, 0.04 s is assumed, so pool 0 reaches about 0.973 *
    // 0.589 = 0.573.
    state.step(active({1, 0, 0, 0}), false, 100);
    // Pool 0 follows band 0 of the newest frame; pool 4 band 1, so only the loudest band's share.
    EXPECT_NEAR(state.pools[0], 1.0 * gain(0) * (1 - std::exp(-0.04 / 0.045)), 1e-12);
    EXPECT_NEAR(state.pools[4], 0.28 * gain(4) * (1 - std::exp(-0.04 / 0.045)), 1e-12);
    // Pool 1 follows the frame before, which does not exist yet.
    EXPECT_EQ(state.pools[1], 0);
    EXPECT_TRUE(state.hasMeter);
    EXPECT_EQ(state.voice, u"Mirel"_s);
    EXPECT_EQ(state.lastActive, 100);
    EXPECT_EQ(state.lastStep, 100);
    EXPECT_EQ(state.historyCount, 1);
    // The target comes from the pool after its easing: 0.24 + 0.76 * 0.573 is about 0.68, of which
    // the eyes cover 39 percent.
    const double target = 0.24 + 0.76 * state.pools[0];
    EXPECT_NEAR(state.eyes, target * (1 - std::exp(-0.04 / 0.08)), 1e-12);
}

TEST(MacGlowState, timeStepIsLimitedAndNeverNegative)
{
    struct Case {
        const char* name;
        double second;
        double dt;
    };
    const Case cases[] = {{"longPauseIsCapped", 102, 0.15}, {"clockBackwardsIsZero", 99, 0}, {"normal", 100.04, 0.04}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacGlowState state;
        // A silent first step leaves pool 0 at zero, so the next level depends on the time step
        // alone.
        state.step(active({0, 0, 0, 0}), false, 100);
        state.step(active({1, 1, 1, 1}), false, c.second);
        // The 2 s pause counts as 0.15 s and gives 1 - e^-3.33, about 0.964 of the gain; a clock
        // running backwards moves nothing.
        EXPECT_NEAR(state.pools[0], gain(0) * -std::expm1(-c.dt / 0.045), 1e-12);
    }
}

TEST(MacGlowState, historyCarriesOlderFramesRoundTheEdge)
{
    MacGlowState state;
    state.step(active({0, 0, 0, 1}), false, 100);
    state.step(active({0, 0, 0, 0}), false, 100.04);
    // Pool 1 follows band 3 of the previous frame.
    EXPECT_GT(state.pools[1], 0);
    for (int i = 0; i < 10; ++i)
        state.step(active({0, 0, 0, 0}), false, 100.08 + i * 0.04);
    EXPECT_EQ(state.historyCount, MacGlowState::HistoryLength);
}

TEST(MacGlowState, endedHoldsTheVoiceBriefly)
{
    struct Case {
        const char* name;
        double after;
        bool still;
        bool keepsVoice;
    };
    // The hold ends somewhere after 0.2 s and by 0.33 s; still mode has no hold.
    const Case cases[] = {
        {"within", 0.2, false, true},
        {"past", 0.33, false, false},
        {"stillClearsAtOnce", 0.01, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacGlowState state;
        state.step(active({1, 1, 1, 1}), c.still, 100);
        state.step(MacMeterReading::ended(), c.still, 100 + c.after);
        EXPECT_EQ(state.voice.has_value(), c.keepsVoice);
        EXPECT_EQ(state.metadata.has_value(), c.keepsVoice);
        EXPECT_EQ(state.historyCount, 2);
        // An ended reading still puts a dark frame at the front of the history, even when the
        // voice is dropped.
        EXPECT_EQ(state.history[0], MacMeterFrame::Bands{});
    }
}

TEST(MacGlowState, stillModeHoldsFixedLevels)
{
    MacGlowState state;
    // Bands of 0.1 and 0 give the same level, reached in one step without easing.
    state.step(active({0.1, 0, 0, 0}), true, 100);
    for (double pool : state.pools)
        EXPECT_EQ(pool, 0.54);
    EXPECT_EQ(state.eyes, 0.68);
    state.step(MacMeterReading::ended(), true, 100.04);
    for (double pool : state.pools)
        EXPECT_EQ(pool, 0);
    EXPECT_EQ(state.eyes, 0);
}

TEST(MacGlowState, endedFadesToDark)
{
    MacGlowState state;
    state.step(active({1, 1, 1, 1}), false, 100);
    double time = 100;
    // Easing alone only approaches zero, so the exact zeros below need tiny levels to be cut off.
    for (int i = 0; i < 100; ++i)
        state.step(MacMeterReading::ended(), false, time += 0.04);
    for (double pool : state.pools)
        EXPECT_EQ(pool, 0);
    EXPECT_EQ(state.eyes, 0);
    EXPECT_TRUE(state.hasMeter);
}

TEST(MacGlowState, legacyAndUnavailableDropEverything)
{
    for (const auto& [reading, hasMeter] :
         {std::pair{MacMeterReading::legacy(), false}, std::pair{MacMeterReading::unavailable(), true}}) {
        MacGlowState state;
        state.step(active({1, 1, 1, 1}), false, 100);
        state.step(reading, false, 100.04);
        MacGlowState expected;
        expected.hasMeter = hasMeter;
        EXPECT_EQ(state, expected);
    }
}

TEST(MacGlowContext, copiesTheTextsOfTheState)
{
    MacGlowState state;
    EXPECT_EQ(MacGlowContext::of(state), MacGlowContext());
    state.step(active({1, 0, 0, 0}, u"Ava"_s), false, 1);
    const MacGlowContext context = MacGlowContext::of(state);
    EXPECT_EQ(context.voice, u"Ava"_s);
    EXPECT_EQ(context.metadata->title, u"Fix tests"_s);
    EXPECT_TRUE(context.hasMeter);
}
