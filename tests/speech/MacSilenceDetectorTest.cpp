#include "speech/MacSilenceDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

namespace {

// One microphone buffer of 1024 frames at 48 kHz.
constexpr double Step = 1024.0 / 48000;

struct Segment {
    double level;
    double seconds;
};

// When, measured in fed audio, speech was first detected and the end of speech first reported.
struct Timeline {
    std::optional<double> detectedAt;
    std::optional<double> endedAt;
    bool reportedBeforeSettling = false;
};

Timeline feed(MacSilenceDetector& detector, std::initializer_list<Segment> segments, double step = Step)
{
    Timeline timeline;
    double fed = 0;
    for (const Segment& segment : segments) {
        for (double left = segment.seconds; left > step / 2; left -= step) {
            const MacSilenceOutcome outcome = detector.update(segment.level, step);
            fed += step;
            if (detector.speechDetected && !timeline.detectedAt)
                timeline.detectedAt = fed;
            if (outcome == MacSilenceOutcome::speechEnded && !timeline.endedAt)
                timeline.endedAt = fed;
            if (fed <= MacSilenceDetector::SettlePhase && outcome != MacSilenceOutcome::keepListening)
                timeline.reportedBeforeSettling = true;
        }
    }
    return timeline;
}

// Within `tolerance` of `expected`, or both absent.
void expectNear(std::optional<double> actual, std::optional<double> expected, double tolerance)
{
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
        EXPECT_NEAR(*actual, *expected, tolerance);
    }
}

TEST(MacSilenceDetectorTest, speechIsDetectedAfterItsOnsetAndEndsAfterTheQuietTime)
{
    struct Case {
        const char* name;
        std::initializer_list<Segment> audio;
        std::optional<double> detectedAt;
        std::optional<double> endedAt;
        double step = Step;  // the buffers' duration
    };
    // In buffers of 1/1024 s, which add up exactly: settled from the buffer that starts at
    // 461/1024 s.
    constexpr double Fine = 1.0 / 1024;
    // Ambient 0.2 after settling; speech at 0.6 crosses the onset only once the smoothing has
    // caught up, about two buffers in, and then needs 0.18 s above it.
    const Case cases[] = {
        {"speechThenSilence", {{0.2, 0.5}, {0.6, 0.3}, {0.2, 2.5}}, 0.5 + 0.21, 0.8 + 1.5},
        {"burstTooShortForTheSmoothing", {{0.2, 0.5}, {0.6, 0.2}, {0.2, 2.5}}, std::nullopt, std::nullopt},
        {"pauseJustUnderTheLimitGoesOn",
         {{0.2, 0.5}, {0.6, 0.3}, {0.2, 1.4}, {0.6, 0.3}, {0.2, 2.5}}, 0.5 + 0.21, 0.8 + 1.4 + 0.3 + 1.5},
        {"pauseJustOverTheLimitEnds", {{0.2, 0.5}, {0.6, 0.3}, {0.2, 1.6}, {0.6, 0.3}}, 0.5 + 0.21, 0.8 + 1.5},
        {"constantLoudnessBecomesTheFloor", {{0.9, 4.0}}, std::nullopt, std::nullopt},
        // The first buffer that starts after 0.45 s, then 0.09 s of settled speech: five buffers.
        {"loudWhileSettlingWaitsForSettledSpeech", {{0.0, 0.1}, {1.0, 1.0}, {0.0, 2.0}}, 0.47 + 0.1, 1.1 + 1.55},
        // Long enough in all, but only four buffers of it after settling.
        {"fourSettledBuffersAreTooFew", {{0.0, 0.1}, {1.0, 0.44}, {0.0, 2.0}}, std::nullopt, std::nullopt},
        // Speech needs half the onset time, 0.09 s, after settling: 93 of those buffers, not 92.
        {"halfTheOnsetSettledIsSpeech", {{0.0, 104 * Fine}, {1.0, 450 * Fine}, {0.0, 2.0}}, 554 * Fine, 2.08, Fine},
        {"justUnderHalfSettledIsNot", {{0.0, 104 * Fine}, {1.0, 449 * Fine}, {0.0, 2.0}}, std::nullopt, std::nullopt, Fine},
        {"levelBetweenTheThresholdsNeverEnds", {{0.2, 0.5}, {0.6, 0.3}, {0.34, 4.0}}, 0.5 + 0.21, std::nullopt},
        {"gapBelowTheOnsetStartsTheOnsetAgain",
         {{0.2, 0.5}, {0.6, 0.15}, {0.2, 0.1}, {0.6, 0.15}, {0.2, 1.0}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacSilenceDetector detector(1.45);
        const Timeline timeline = feed(detector, c.audio, c.step);
        expectNear(timeline.detectedAt, c.detectedAt, c.step / 2);  // to the buffer
        expectNear(timeline.endedAt, c.endedAt, 0.07);
        EXPECT_FALSE(timeline.reportedBeforeSettling);
    }
}

TEST(MacSilenceDetectorTest, theFloorFallsAtOnceAndRisesSlowlyOnlyInsideTheBandBeforeSpeech)
{
    struct Case {
        const char* name;
        std::initializer_list<Segment> audio;
        double floor;
        double tolerance;
    };
    const Case cases[] = {
        {"learntWhileSettling", {{0.3, 0.45}}, 0.3, 1e-9},
        {"lowerAmbientLowersItAtOnce", {{0.3, 0.5}, {0.1, 0.3}}, 0.1, 0.001},
        // From 0.1 towards 0.2 at half the gap per second: 0.2 - 0.1 × e^(-1.5) after 3 s.
        {"higherAmbientInsideTheBandRaisesItSlowly", {{0.1, 0.5}, {0.2, 3.0}}, 0.178, 0.004},
        // Only the few buffers that the smoothing spends inside the band move it.
        {"higherAmbientOutsideTheBandLeavesIt", {{0.1, 0.5}, {0.25, 3.0}}, 0.1, 0.005},
        {"speechStopsItRising", {{0.2, 0.5}, {0.6, 0.3}, {0.3, 3.0}}, 0.2, 0.001},
        {"speechStillLetsItFall", {{0.2, 0.5}, {0.6, 0.3}, {0.05, 1.0}}, 0.05, 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacSilenceDetector detector(1.45);
        feed(detector, c.audio);
        EXPECT_NEAR(detector.floor, c.floor, c.tolerance);
    }
}

TEST(MacSilenceDetectorTest, risingAmbientLearntBeforeSpeechIsNotTakenForSpeech)
{
    // The floor follows the room up from 0.1, so 0.32 (above the first floor's onset) is no speech.
    MacSilenceDetector detector(1.45);
    EXPECT_FALSE(feed(detector, {{0.1, 0.5}, {0.2, 4.0}, {0.32, 1.0}}).detectedAt);
    MacSilenceDetector unadapted(1.45);
    EXPECT_TRUE(feed(unadapted, {{0.1, 0.5}, {0.32, 1.0}}).detectedAt);
}

TEST(MacSilenceDetectorTest, settlingEndsWithTheFirstStepStartedAfterItAndQuietEndsOnReachingTheLimit)
{
    // Steps of 1/8 s add up exactly.
    MacSilenceDetector detector(0.5);
    detector.update(0, 0.125);
    for (int step = 2; step <= 4; ++step)
        EXPECT_EQ(detector.update(1, 0.125), MacSilenceOutcome::keepListening);
    EXPECT_FALSE(detector.speechDetected);  // the fourth step started at 0.375 s, still settling
    detector.update(1, 0.125);
    EXPECT_TRUE(detector.speechDetected);
    for (int step = 1; step <= 3; ++step)
        EXPECT_EQ(detector.update(0, 0.125), MacSilenceOutcome::keepListening);
    EXPECT_EQ(detector.quiet, 0.375);
    EXPECT_EQ(detector.update(0, 0.125), MacSilenceOutcome::speechEnded);
}

TEST(MacSilenceDetectorTest, inputsAreCleanedBeforeTheyCount)
{
    struct Case {
        const char* name;
        double level;
        double duration;
        double smooth;
        double age;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"notANumber", nan, 0.01, 0, 0.01},
        {"infinite", infinity, 0.01, 0, 0.01},
        {"negative", -0.5, 0.01, 0, 0.01},
        {"aboveOne", 5, 0.01, 1, 0.01},
        {"negativeDuration", 0.3, -1, 0.3, 0},
        {"infiniteDuration", 0.3, infinity, 0.3, 0},
        {"durationNotANumber", 0.3, nan, 0.3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacSilenceDetector detector(1.45);
        EXPECT_EQ(detector.update(c.level, c.duration), MacSilenceOutcome::keepListening);
        EXPECT_EQ(detector.smooth, c.smooth);  // the first step takes the cleaned level itself
        EXPECT_EQ(detector.age, c.age);
    }
}

TEST(MacSilenceDetectorTest, smoothingWeighsByDurationAndUsesPointFourWithoutOne)
{
    MacSilenceDetector detector(1.45);
    detector.update(0, Step);
    detector.update(1, 0);
    EXPECT_EQ(detector.age, Step);
    EXPECT_DOUBLE_EQ(*detector.smooth, 0.4);
    detector.update(0, 0.04);
    EXPECT_DOUBLE_EQ(*detector.smooth, 0.4 * std::exp(-1.0));
}

TEST(MacSilenceDetectorTest, noSpeechIsReportedOnlyWithATimeoutAndOnlyBeforeSpeech)
{
    MacSilenceDetector waiting(1.45, 0.18, 5.0);
    double fed = 0;
    MacSilenceOutcome outcome = MacSilenceOutcome::keepListening;
    while (outcome == MacSilenceOutcome::keepListening && fed < 10) {
        outcome = waiting.update(0.2, 0.25);
        fed += 0.25;
    }
    EXPECT_EQ(outcome, MacSilenceOutcome::noSpeech);
    EXPECT_DOUBLE_EQ(fed, 5.0);

    MacSilenceDetector spoke(10, 0.18, 5.0);
    feed(spoke, {{0.2, 0.5}, {0.6, 0.3}});
    ASSERT_TRUE(spoke.speechDetected);
    for (int step = 0; step < 30; ++step)
        EXPECT_EQ(spoke.update(0.2, 0.25), MacSilenceOutcome::keepListening);

    MacSilenceDetector unlimited(1.45);
    feed(unlimited, {{0.2, 60.0}});
    EXPECT_EQ(unlimited.update(0.2, Step), MacSilenceOutcome::keepListening);
}

TEST(MacSilenceDetectorTest, creationKeepsAtLeastThreeTenthsOfQuietAndStartsFresh)
{
    EXPECT_EQ(MacSilenceDetector(0.1).quietFor, 0.3);
    EXPECT_EQ(MacSilenceDetector(2.0).quietFor, 2.0);
    const MacSilenceDetector fresh(0.7);
    EXPECT_EQ(fresh.onsetDuration, 0.18);
    EXPECT_EQ(fresh.noSpeechTimeout, std::nullopt);
    EXPECT_EQ(fresh.smooth, std::nullopt);
    EXPECT_EQ(fresh.floor, 1.0);
    EXPECT_EQ(fresh.settleUntil, 0.45);
    EXPECT_EQ(fresh.age + fresh.quiet + fresh.activeSpeech + fresh.settledSpeech, 0);
    EXPECT_FALSE(fresh.speechDetected);
}

TEST(MacSilenceDetectorTest, theEndKeepsBeingReportedUntilLouderInputResetsTheQuiet)
{
    MacSilenceDetector detector(0.7);
    const Timeline timeline = feed(detector, {{0.2, 0.5}, {0.6, 0.3}, {0.2, 1.0}});
    ASSERT_TRUE(timeline.endedAt);
    EXPECT_EQ(detector.update(0.2, Step), MacSilenceOutcome::speechEnded);
    feed(detector, {{0.9, 0.2}});
    EXPECT_EQ(detector.quiet, 0);
    EXPECT_TRUE(detector.speechDetected);
    EXPECT_EQ(detector.update(0.2, Step), MacSilenceOutcome::keepListening);
}

}  // namespace
