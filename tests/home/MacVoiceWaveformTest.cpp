/*
 * Tests the speaking waveform on two levels: the pure functions that work out its ribbon and
 * colours, against tables of expected values, and the live widget in a shown window. The widget
 * tests share a fixture with a host window and the waveform inside it. State reaches the widget
 * through its speaking flag, environment values written on the window, or a glow model published
 * there. The results are read back as the ramp, the ticking flag and the current ribbon, which is
 * compared with the pure function's where motion is frozen.
 */
#include "home/MacVoiceWaveform.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacThemeColour.h"
#include "speaker/MacGlowEnvironmentKeys.h"
#include "speaker/MacGlowVisualModel.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Ribbon = MacVoiceWaveform::Ribbon;

// Worked out by hand from the ribbon's rule at time 0 for five samples.
const QList<double> FixedLevelAtRest{0.12, 0.396666112775, 0.436595507618, 0.320983766902, 0.12};
// Same shape as the fixed level, with the part above the 0.12 floor 1.35 times as high: in the
// middle 0.3166 becomes 0.4274. The ends stay on the floor at either level.
const QList<double> HalfPool{0.12, 0.493499252246, 0.547403935284, 0.391328085318, 0.12};

::testing::AssertionResult sameValues(const QList<double>& actual, const QList<double>& expected)
{
    // Sizes are compared first, so the loop can index both lists by the same i; two empty lists
    // count as equal.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " values, expected " << expected.size();
    for (qsizetype i = 0; i < actual.size(); ++i) {
        if (std::abs(actual[i] - expected[i]) > 1e-9)
            return ::testing::AssertionFailure() << "value " << i << " is " << actual[i] << ", expected " << expected[i];
    }
    return ::testing::AssertionSuccess();
}

class MacVoiceWaveformTest : public ::testing::Test {
protected:
    // The window owns the waveform as its child and deletes it. Nothing is shown yet, so a test
    // can write environment values before the widget is first visible.
    MacVoiceWaveformTest()
    {
        window.resize(200, 40);
        wave = new MacVoiceWaveform(24, 36, &window);
        wave->resize(200, 24);
    }

    void show()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    MacVoiceWaveform* wave;
};

}  // namespace

TEST(MacVoiceWaveformValues, followTheRibbonRule)
{
    const std::array<double, 1> halfPool{0.5};
    const std::array<double, 2> negativeBetween{-1, 0.5};
    // The largest value equals the threshold exactly; a pool has to be above 0.001 to take the
    // place of the fixed level.
    const std::array<double, 3> tinyPools{0.001, 0.0005, 0};
    const std::array<double, 16> lit = [] {
        std::array<double, 16> pools{};
        pools.fill(0.8);
        return pools;
    }();
    struct Case {
        const char* name;
        int samples;
        std::span<const double> pools;
        double ramp;
        Ribbon expected;
    };
    // The single sample of halfRampLiftsHalfWay sits where the middle of five does: 0.4366 is
    // 0.3166 above the floor, and half of that plus 0.12 gives 0.2783. In the negative case the
    // middle sample falls half way between -1 and 0.5, at -0.25, and must not dip below the floor;
    // the sample at 0.5 is an end, which rests there anyway.
    const Case cases[] = {
        {"rampZeroIsFlatWhateverThePools", 5, lit, 0, {QList<double>(5, 0.12), QList<double>(5, 0.12)}},
        {"noPoolsRippleAtTheFixedLevel", 5, {}, 1, {FixedLevelAtRest, FixedLevelAtRest}},
        {"poolsAtTheThresholdCountAsNone", 5, tinyPools, 1, {FixedLevelAtRest, FixedLevelAtRest}},
        {"onePoolIsEverySamplesLevel", 5, halfPool, 1, {HalfPool, HalfPool}},
        {"negativeInterpolationGivesTheFloor", 3, negativeBetween, 1, {{0.12, 0.12, 0.12}, {0.12, 0.12, 0.12}}},
        {"halfRampLiftsHalfWay", 1, {}, 0.5, {{0.278297753809}, {0.278297753809}}},
        {"noSamples", 0, lit, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the still flag set the time of 1234.5 must have no effect: the expected lists are
        // those of time 0, and the echo equals the front.
        const Ribbon ribbon = MacVoiceWaveform::ribbon(c.samples, c.pools, true, c.ramp, 1234.5);
        EXPECT_TRUE(sameValues(ribbon.front, c.expected.front));
        EXPECT_TRUE(sameValues(ribbon.echo, c.expected.echo));
    }
    // Moving, the echo runs behind the front: at time 0 it is the front at 2.1.
    const Ribbon moving = MacVoiceWaveform::ribbon(5, {}, false, 1, 0);
    EXPECT_TRUE(sameValues(moving.front, FixedLevelAtRest));
    EXPECT_NEAR(moving.echo[2], 0.367018228796, 1e-9);
}

TEST(MacVoiceWaveformValues, coloursComeFromTheThemeOrTheGlass)
{
    const MacTheme accent = MacTheme::make(u"#5091F1", true, false, false);
    const MacTheme plain = MacTheme::make(u"#5091F1", false, false, false);
    const auto fixed = [](QRgb rgb) { return MacVoiceWaveform::WaveColours{QColor(rgb), QColor(rgb)}; };
    const auto themed = [&](MacGlassTheme glass) {
        const MacThemeColour::WaveformColours hex = MacThemeColour::waveformColours(accent.hex, glass);
        return MacVoiceWaveform::WaveColours{QColor(hex.primary), QColor(hex.secondary)};
    };
    struct Case {
        const char* name;
        MacTheme theme;
        std::optional<MacGlassTheme> glass;
        ColourScheme scheme;
        MacVoiceWaveform::WaveColours expected;
    };
    // A given glass theme wins over the scheme: the last case passes dark yet expects the clear
    // glass colours. Without glass, the dark scheme takes the frosted dark ones.
    const Case cases[] = {
        {"plainLightWithoutGlass", plain, std::nullopt, ColourScheme::light, fixed(0x73459C)},
        {"plainDarkWithoutGlass", plain, std::nullopt, ColourScheme::dark, fixed(0xD9BCFA)},
        {"plainClearGlass", plain, MacGlassTheme::clearGlass, ColourScheme::light, fixed(0xEDE6F8)},
        {"accentByScheme", accent, std::nullopt, ColourScheme::dark, themed(MacGlassTheme::frostedDark)},
        {"accentByGlass", accent, MacGlassTheme::clearGlass, ColourScheme::dark, themed(MacGlassTheme::clearGlass)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MacVoiceWaveform::WaveColours colours = MacVoiceWaveform::colours(c.theme, c.glass, c.scheme);
        EXPECT_EQ(colours.primary.rgb(), c.expected.primary.rgb());
        EXPECT_EQ(colours.secondary.rgb(), c.expected.secondary.rgb());
    }
}

TEST_F(MacVoiceWaveformTest, swellsWhileSpeakingAndMovesOnlyWhileLit)
{
    show();
    EXPECT_EQ(wave->ramp(), 0);
    EXPECT_FALSE(wave->isTicking()) << "at rest it is drawn once";
    EXPECT_TRUE(sameValues(wave->currentRibbon().front, QList<double>(36, 0.12)));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(wave)->state().invisible);

    wave->setSpeaking(true);
    // An intermediate value has to be seen, so a jump from 0 straight to 1 fails here.
    ASSERT_TRUE(waitUntil([&] { return wave->ramp() > 0.1 && wave->ramp() < 0.9; })) << "it swells";
    EXPECT_TRUE(wave->isTicking());
    ASSERT_TRUE(waitUntil([&] { return wave->ramp() == 1; }));
    // Taken once the ramp is at 1, so a later difference comes from the motion and not from the
    // swell.
    const Ribbon before = wave->currentRibbon();
    ASSERT_TRUE(waitUntil([&] { return wave->currentRibbon() != before; })) << "lit, it moves";

    // Lit, the ribbon shows in the theme's colour round the middle, fading to nothing at its ends.
    QImage painted(wave->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Clearing it, and rendering with DrawChildren alone to
    // leave out the widget's background, makes the alpha measure what the waveform itself painted.
    painted.fill(Qt::transparent);
    wave->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRgb middle = painted.pixel(painted.width() / 2, painted.height() / 2);
    EXPECT_GT(qAlpha(middle), 200);
    EXPECT_LT(qAlpha(painted.pixel(0, painted.height() / 2)), 10) << "faded out at the end";
    EXPECT_EQ(qAlpha(painted.pixel(painted.width() / 2, 0)), 0) << "the top stays clear";

    wave->setSpeaking(false);
    ASSERT_TRUE(waitUntil([&] { return wave->ramp() == 0; }));
    EXPECT_FALSE(wave->isTicking());
    window.hide();
    wave->setSpeaking(true);
    EXPECT_FALSE(wave->isTicking()) << "hidden, it never ticks";
}

TEST_F(MacVoiceWaveformTest, staysStillWithLowResourcesOrReducedMotion)
{
    MacEnvironment::write<MacLowResourceKey>(&window, true);
    show();
    wave->setSpeaking(true);
    EXPECT_EQ(wave->ramp(), 1) << "no swell";
    EXPECT_FALSE(wave->isTicking());
    EXPECT_TRUE(sameValues(wave->currentRibbon().front, MacVoiceWaveform::ribbon(36, {}, true, 1, 0).front));

    // Speech is still on, so lifting the limit starts the ticks within the write itself, with no
    // wait for the event loop; reduced motion stops them in the same way.
    MacEnvironment::write<MacLowResourceKey>(&window, false);
    EXPECT_TRUE(wave->isTicking());
    MacEnvironment::write<MacReduceMotionKey>(&window, true);
    EXPECT_TRUE(wave->isStill());
    EXPECT_FALSE(wave->isTicking()) << "frozen in the shape of time 0";
    EXPECT_EQ(wave->ramp(), 1) << "still at full level";
    EXPECT_TRUE(sameValues(wave->currentRibbon().front, MacVoiceWaveform::ribbon(36, {}, true, 1, 0).front));
}

TEST_F(MacVoiceWaveformTest, followsTheGlowModel)
{
    MacGlowVisualModel glow;
    MacEnvironment::write<GlowVisualsKey>(&window, &glow);
    // Low resources remove the swell and the motion, so each apply has its full effect by the time
    // it returns, and the ribbon can be compared with that of time 0.
    MacEnvironment::write<MacLowResourceKey>(&window, true);
    show();
    EXPECT_EQ(wave->ramp(), 0);

    MacGlowState barelyLit;
    barelyLit.pools.fill(0.001);
    glow.apply(barelyLit);
    ASSERT_TRUE(glow.hasActivePools());
    EXPECT_EQ(wave->ramp(), 1) << "some pool lit counts as speaking";
    EXPECT_TRUE(sameValues(wave->currentRibbon().front, MacVoiceWaveform::ribbon(36, {}, true, 1, 0).front))
        << "no pool above the threshold: the fixed level";

    MacGlowState speaking;
    speaking.pools.fill(0.5);
    glow.apply(speaking);
    EXPECT_TRUE(sameValues(wave->currentRibbon().front,
                           MacVoiceWaveform::ribbon(36, speaking.pools, true, 1, 0).front));
    glow.apply(MacGlowState{});
    EXPECT_EQ(wave->ramp(), 0);
}

// While the ribbon moves, the glow's steps are its frames: a step draws at once when a frame is
// due, never sooner than a thirtieth of a second after the last; the ribbon's own ticks resume
// when the steps pause.
TEST_F(MacVoiceWaveformTest, whileMovingTheGlowStepsAreItsFrames)
{
    MacGlowVisualModel glow;
    MacEnvironment::write<GlowVisualsKey>(&window, &glow);
    show();
    MacGlowState quiet;
    // Just above the 0.001 threshold, so the ribbon follows the pools and lies almost flat. At
    // 0.001 it would take the fixed level, about 0.44 in the middle at time 0, and could be
    // mistaken for loud.
    quiet.pools.fill(0.002);
    MacGlowState loud;
    loud.pools.fill(1);
    glow.apply(quiet);
    ASSERT_TRUE(waitUntil([&] { return wave->ramp() == 1; }));
    ASSERT_TRUE(wave->isTicking());
    const auto middle = [&] { return wave->currentRibbon().front[18]; };

    // Steps 40 ms apart, as a playing voice gives them, are drawn at once; a busy machine may let
    // a tick in between now and then, so the steps go on until five were.
    int drawnAtOnce = 0;
    int step = 0;
    EXPECT_TRUE(waitUntil([&] {
        // The condition is never true, so this is a 40 ms pause with events handled. It outlasts a
        // frame of 33.3 ms, so the next step finds one due.
        spinUntil([] { return false; }, std::chrono::milliseconds(40));
        glow.apply(step % 2 ? quiet : loud);
        // Even steps apply loud and must read above 0.4, odd ones apply quiet and must not. The
        // count is a total and not a run: a step that a tick forestalled adds 0 and costs another
        // round.
        drawnAtOnce += (middle() > 0.4) == (step % 2 == 0);
        ++step;
        return drawnAtOnce >= 5;
    }));

    // A second step within the frame of one drawn at once waits for the next frame. The first must
    // have been drawn at once: again when a tick came in between.
    std::optional<double> afterSecond;
    EXPECT_TRUE(waitUntil([&] {
        glow.apply(quiet);
        // Each attempt starts from a ribbon drawn quiet; otherwise a reading above 0.4 could be
        // left over from the attempt before.
        if (!spinUntil([&] { return middle() < 0.2; }))
            return false;
        spinUntil([] { return false; }, std::chrono::milliseconds(40));
        glow.apply(loud);
        if (middle() <= 0.4)
            return false;
        glow.apply(quiet);
        afterSecond = middle();
        return true;
    }));
    // If no attempt succeeded the optional is empty, and the 0 in its place fails the check.
    EXPECT_GT(afterSecond.value_or(0), 0.4) << "a second step within the frame waits for the next";
    EXPECT_TRUE(waitUntil([&] { return middle() < 0.2; }));

    // No step is applied from here on and the last quiet one has been drawn, so a change can only
    // come from the ribbon's own ticks.
    const MacVoiceWaveform::Ribbon still = wave->currentRibbon();
    EXPECT_TRUE(waitUntil([&] { return wave->currentRibbon() != still; })) << "ticks again without steps";
    EXPECT_TRUE(wave->isTicking());
}
