/*
 * Tests the audio chain from settings to samples: the smoothed ducking amount, the filter corner,
 * the delay lines, the tone stage and the full interleaved render. Chain ties a progress record,
 * the shared values and a DSP together, because the release speed depends on how recent the
 * control loop's last pass is. The smaller tests drive the DSP directly and read its members; the
 * fault test goes through apply and renderInterleaved, as a block with real settings would.
 */
#include "Config.h"
#include "ControlProgress.h"
#include "DSP.h"
#include "PreviewClip.h"
#include "RenderBuffer.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr std::uint64_t Second = 1'000'000'000;

// A progress record stamped now (fresh) or long ago (stale).
struct Chain {
    // The members are declared in the order they depend on each other: sh refers to progress and
    // dsp refers to sh, so reordering them would hand out references to objects not yet
    // constructed. The fresh stamp lies an hour ahead, which does not count as stale however
    // slowly a test runs.
    explicit Chain(double sr = 48000, bool stale = false, double room = 0.78)
        : progress(stale ? monotonicNow() - 10 * Second : monotonicNow() + 3600 * Second)
        , sh(progress)
        , dsp(sr, sh, room)
    {
    }
    ControlProgress progress;
    Shared sh;
    DSP dsp;
};

TEST(DSP, attackAndReleaseFollowTheirTimeConstants)
{
    Chain chain;
    chain.dsp.process(32, true);
    // One-pole smoothing with a time constant of 0.18 s: 32 frames at 48 kHz leave exp(-32 /
    // 8640), about 0.9963, of the distance to 1. After 64 more frames, 96 in all, the remainder is
    // that factor cubed, so the result does not depend on how frames are split into blocks.
    const double kA = std::exp(-32 / (48000 * 0.18));
    EXPECT_NEAR(kA, 0.99630, 1e-5);
    EXPECT_DOUBLE_EQ(chain.dsp.amt, 1 - kA);
    chain.dsp.process(64, true);
    EXPECT_NEAR(chain.dsp.amt, 1 - kA * kA * kA, 1e-15);
    EXPECT_DOUBLE_EQ(chain.sh.amt.load(), chain.dsp.amt);

    chain.dsp.amt = 1;
    chain.dsp.process(32, false);
    const double kR = std::exp(-32 / (48000 * 0.9));
    EXPECT_NEAR(kR, 0.99926, 1e-5);
    EXPECT_DOUBLE_EQ(chain.dsp.amt, kR);
}

TEST(DSP, aStaleLoopCapsTheReleaseAt100Milliseconds)
{
    Chain chain(48000, true);
    chain.dsp.amt = 1;
    chain.dsp.process(32, false);
    // With no recent pass the release uses 0.1 s in place of the 0.9 s seen above, so ducking
    // fades out faster once the loop has stopped.
    EXPECT_DOUBLE_EQ(chain.dsp.amt, std::exp(-32 / (48000 * 0.1)));
}

TEST(DSP, theRoomReachesTheOutputOnlyWithDiffuse)
{
    std::vector<float> outputs[2];
    // Nothing here turns diffuse on, so an impulse must come out the same with either room. The
    // 4096 frames outlast the longest delay line, 1640 samples at this rate, so a leaking echo
    // would show. The comparison room > 0 serves as the index, 0 or 1.
    for (const double room : {0.0, 0.9}) {
        Chain chain(48000, false, room);
        for (int i = 0; i < 4096; ++i)
            chain.dsp.L[std::size_t(i)] = chain.dsp.R[std::size_t(i)] = i == 0 ? 1.0f : 0.0f;
        chain.dsp.process(4096, true);
        outputs[room > 0] = chain.dsp.L;
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(DSP, theCornerIsCappedAt045OfTheRate)
{
    Chain chain(44100);
    // At 44.1 kHz the cap is 19,845 Hz. OPEN_HZ, the cap itself and 30,000 must all give the same
    // coefficients; 30,000 lies above half the rate, where the filter formula has no valid corner.
    chain.dsp.coeffs(OPEN_HZ);
    const double open[] = {chain.dsp.b0, chain.dsp.b1, chain.dsp.a1, chain.dsp.a2};
    chain.dsp.coeffs(0.45 * 44100);
    EXPECT_EQ(open[0], chain.dsp.b0);
    EXPECT_EQ(open[1], chain.dsp.b1);
    EXPECT_EQ(open[2], chain.dsp.a1);
    EXPECT_EQ(open[3], chain.dsp.a2);
    chain.dsp.coeffs(30000);
    EXPECT_EQ(open[0], chain.dsp.b0);
}

TEST(DSP, delayLinesAtEachRate)
{
    struct Case {
        double sr;
        std::array<int, 4> left;
        std::array<int, 4> right;
        std::array<int, 2> leftAllpass;
        std::array<int, 2> rightAllpass;
    };
    // Lengths scale with the rate and round to whole samples: 1557 at 48 kHz becomes 1430.5 at
    // 44.1 kHz, just under the half, hence 1430. At 48 kHz each right line is 23 samples longer
    // than its left one, which keeps the two channels from echoing alike.
    const Case cases[] = {
        {48000, {1557, 1617, 1491, 1422}, {1580, 1640, 1514, 1445}, {556, 641}, {579, 664}},
        {44100, {1430, 1486, 1370, 1306}, {1452, 1507, 1391, 1328}, {511, 589}, {532, 610}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sr);
        const Diffuser diffuser(c.sr, 0.78);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(diffuser.combLength(0, i), c.left[std::size_t(i)]);
            EXPECT_EQ(diffuser.combLength(1, i), c.right[std::size_t(i)]);
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(diffuser.allpassLength(0, i), c.leftAllpass[std::size_t(i)]);
            EXPECT_EQ(diffuser.allpassLength(1, i), c.rightAllpass[std::size_t(i)]);
        }
    }
    // Even for tiny arguments a line keeps at least one sample.
    EXPECT_EQ(Diffuser::lineLength(10, 1), 1);
}

TEST(DSP, toneStageClampsAtUnityAndBendsAboveTheKnee)
{
    EXPECT_EQ(toneStage(1.5f, 1), 1.0f);
    EXPECT_EQ(toneStage(-1.5f, 1), -1.0f);
    // With a gain other than 1, 0.3 doubled passes unchanged at 0.6, while 0.5 doubled is bent to
    // between KNEE and CEILING. Very large input may land on the ceiling itself after rounding,
    // hence GE below.
    EXPECT_EQ(toneStage(0.3f, 2), 0.6f);
    const float bent = toneStage(0.5f, 2);
    EXPECT_GT(bent, KNEE);
    EXPECT_LT(bent, CEILING);
    EXPECT_LT(toneStage(-1000.0f, 2), -KNEE);
    EXPECT_GE(toneStage(-1000.0f, 2), -CEILING);
}

TEST(DSP, anEmptyBlockStillCountsACall)
{
    Chain chain;
    chain.dsp.amt = 0.25;
    chain.dsp.process(0, true);
    EXPECT_EQ(chain.sh.calls.load(), 1u);
    EXPECT_EQ(chain.sh.amt.load(), 0.25);
}

// Loud settings and broken input never leave the helper as a sample beyond ±1 or not a number.
TEST(DSP, faultsNeverReachTheOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        const char* config;
        float poison;  // put into every 1000th input sample; 0: none
        bool withClip;
    };
    const Case cases[] = {
        {"fortyDecibelsOfGain", R"({"bgfx_gain_db": 40, "duck_factor": 1})", 0, false},
        {"qOfFifty", R"({"bgfx_q": 50, "bgfx_cutoff_hz": 1e300})", 0, false},
        {"notANumberInput", "{}", nan, false},
        {"infiniteInput", "{}", -inf, false},
        {"loudPreviewVoice", R"({"output_gain_db": 100, "bgfx_gain_db": 40, "duck_factor": 1})", 0, true},
    };
    constexpr long Frames = 48'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain;
        chain.progress.complete(monotonicNow() + 3600 * Second, true);
        const Config config = parseConfig(QJsonDocument::fromJson(c.config).object());
        apply(config, chain.sh);
        PreviewSlot slot;
        if (c.withClip) {
            const std::vector<float> loud(200'000, 0.99f);
            slot.set(std::make_unique<PreviewClip>("loud", loud, loud, loud, 48000));
        }
        std::vector<float> buffer(2 * Frames);
        for (long i = 0; i < Frames; ++i) {
            const float x = 0.95f * float(std::sin(2 * M_PI * 200 * double(i) / 48000));
            // NaN compares unequal to 0, so this test selects the NaN row as well as the infinite
            // one. The first frame is already poisoned.
            buffer[std::size_t(2 * i)] = buffer[std::size_t(2 * i + 1)] = c.poison != 0 && i % 1000 == 0 ? c.poison : x;
        }
        // Input and output are the same buffer, so rendering in place is covered too.
        renderInterleaved(chain.dsp, slot, buffer.data(), buffer.data(), Frames);
        float peakTail = 0;
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            ASSERT_TRUE(std::isfinite(buffer[i])) << i;
            ASSERT_LE(std::fabs(buffer[i]), 1.0f) << i;
            // The peak is taken over the last 4800 frames, 0.1 s. It also shows that a bad sample
            // does not silence what follows it.
            if (i >= std::size_t(2 * (Frames - 4800)))
                peakTail = std::max(peakTail, std::fabs(buffer[i]));
        }
        // The whole block is processed, not only its first 16,384 frames.
        EXPECT_GT(peakTail, 0.05f);
        // 48,000 frames split into blocks of at most 16,384 make three calls: two full ones and
        // one of 15,232.
        EXPECT_EQ(chain.sh.calls.load(), 3u);
    }
}

TEST(DSP, applyWritesTheTargets)
{
    const ControlProgress progress;
    Shared sh(progress);
    Config config = parseConfig(QJsonDocument::fromJson(R"({"output_gain_db": 6, "bgfx_q": 1.2})").object());
    // Voice 50, background 20 and muffle 100 take the place of the plain settings: the corner goes
    // to 250 Hz instead of the default 600, and duck to 0.2 instead of 0.35. Voice 50 gives a
    // level of 0.25, so it is not proportional. The 6 dB output gain is 10^(6/20), about 1.995.
    config.sound = {50, 20, 100, "saved"};
    apply(config, sh);
    EXPECT_DOUBLE_EQ(sh.closedHz.load(), 250);
    EXPECT_EQ(sh.q.load(), 1.2);
    EXPECT_EQ(sh.closedGain.load(), 1);
    EXPECT_EQ(sh.duck.load(), 0.2);
    EXPECT_NEAR(sh.toneGain.load(), 1.995, 1e-3);
    EXPECT_EQ(sh.voiceLevel.load(), 0.25);
}

}  // namespace
