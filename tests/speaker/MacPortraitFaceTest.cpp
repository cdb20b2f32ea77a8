/*
 * Checks how a portrait face picks its hair frame, eye pose and eye light from a Moment, and how
 * the widget draws, scales and keeps the resulting images. The first three tests run tables
 * through static functions and need no widget. The last two put faces in a window, write the theme
 * into that window's environment and compare images by cacheKey, which tells a kept image from an
 * equal one made anew.
 */
#include "speaker/MacPortraitFace.h"

#include "design/MacAppearancePreferences.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "speaker/MacPortraitArtwork.h"

#include <QAccessible>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

using Moment = MacPortraitFace::Moment;
using Pose = MacPortraitEyePose;

// The present time in every Moment here; the confirmations in the cues are measured against it,
// apart from the elapsed animation time.
constexpr double Now = 500;

Moment moving(double elapsed, MacPortraitCue cue = {})
{
    return {elapsed, true, cue, 0, Now};
}

// 4.05 s is in the middle of a blink for a moving face, so open eyes here come from being still
// and not from the time.
Moment still(MacPortraitCue cue = {})
{
    return {4.05, false, cue, 0, Now};
}

// Elapsed time 0 is outside a blink and the cue is empty, so the playback value alone sets the
// light of the eyes.
Moment eyes(double playbackEyes)
{
    return {0, true, {}, playbackEyes, Now};
}

// How grey the image is: the largest difference between two channels of an opaque pixel.
int colourfulness(const QImage& image)
{
    // A pixel of #5091F1 would count 241 - 80 = 161 and a grey one 0. An image without an opaque
    // sample also gives 0.
    int most = 0;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Every third pixel of every third row is enough for the wide bounds the test uses.
    for (int y = 0; y < argb.height(); y += 3)
        for (int x = 0; x < argb.width(); x += 3) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) == 255)
                most = std::max(most, std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)})
                                          - std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}));
        }
    return most;
}

}  // namespace

TEST(MacPortraitFace, picksTheHairFrameFromTheAnimationTime)
{
    struct Case {
        const char* name;
        Moment moment;
        double fps;
        int frameCount;
        std::optional<int> frame;
    };
    // At 24 frames a second, 5.0 s is frame 120, and 120 mod 48 = 24; 2.5 s is frame 60, which
    // wraps to 12. A time before the start, a zero rate and an empty set of frames all give 0, so
    // neither a negative index nor a division by zero comes out. A still face has no hair frame at
    // all, which differs from frame 0.
    const Case cases[] = {
        {"fiveSecondsIn", moving(5.0), 24, 48, 24},
        {"wrapsRound", moving(2.5), 24, 48, 12},
        {"stillShowsTheNeutralFace", still(), 24, 48, std::nullopt},
        {"beforeTheStart", moving(-1), 24, 48, 0},
        {"noRate", moving(5.0), 0, 48, 0},
        {"noFrames", moving(5.0), 24, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacPortraitFace::hairFrame(c.moment, c.fps, c.frameCount), c.frame);
    }
}

TEST(MacPortraitFace, picksTheEyePoseByTheFirstRuleThatApplies)
{
    // Makes a cue confirmed the given seconds before Now; a negative value puts it later, so -0.1
    // gives 500.1.
    const auto confirmed = [](double ago) { return MacPortraitCue{false, false, false, Now - ago}; };
    struct Case {
        const char* name;
        Moment moment;
        Pose pose;
    };
    // The order is microphone or attention, pending, confirmed, then blink. An attentive face at
    // 4.05 s therefore skips the blink, and a pending cue hides a confirmation made just now. A
    // confirmation counts while its age is from 0 to below 0.65 s: 0.64 settles the eyes, 0.65 and
    // -0.1 do not. Blinks repeat in cycles of 12.45 s, so 23.15 s is 10.7 s into the second cycle,
    // where its second blink is shut.
    const Case cases[] = {
        {"micOpenStill", still({true, false, false, {}}), Pose::attentive},
        {"attendingInABlink", moving(4.05, {false, true, false, {}}), Pose::attentive},
        {"pendingBeatsConfirmed", still({false, false, true, Now}), Pose::waiting},
        {"justConfirmed", still(confirmed(0.64)), Pose::settled},
        {"confirmedLongEnough", still(confirmed(0.65)), Pose::open},
        {"confirmedLaterThanNow", still(confirmed(-0.1)), Pose::open},
        {"stillNeverBlinks", still(), Pose::open},
        {"blinkStarts", moving(4.0), Pose::half},
        {"blinkShut", moving(4.05), Pose::closed},
        {"blinkOver", moving(4.154), Pose::open},
        {"secondBlinkOfTheNextCycle", moving(12.45 + 10.7), Pose::closed},
        {"betweenBlinks", moving(7.0), Pose::open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacPortraitFace::eyePose(c.moment), c.pose);
    }
}

TEST(MacPortraitFace, lightsTheEyesWithThePlaybackOrPulsesForTheMicrophone)
{
    const MacPortraitCue mic{true, false, false, {}};
    struct Case {
        const char* name;
        Moment moment;
        int level;
    };
    // The playback value is clamped to 0 to 1 and rounded to twelfths: 0.0417 * 12 = 0.5004 gives
    // 1, while 0.04 * 12 = 0.48 gives 0. Not-a-number must end at 0 before it is turned into an
    // integer. With the microphone open the level swings between 3 and 7, and a still face holds
    // the middle, 5.
    const Case cases[] = {
        {"half", eyes(0.5), 6},
        {"justAboveHalfAStep", eyes(0.0417), 1},
        {"justBelowHalfAStep", eyes(0.04), 0},
        {"beyondFull", eyes(2.0), 12},
        {"negative", eyes(-0.5), 0},
        {"notANumber", eyes(std::numeric_limits<double>::quiet_NaN()), 0},
        {"micPulseTop", moving(0.95, mic), 7},
        {"micPulseBottom", moving(0, mic), 3},
        {"micStill", still(mic), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacPortraitFace::eyeLevel(c.moment), c.level);
    }
}

TEST(MacPortraitFace, drawsTheArtworkInTheThemeOrTheFallback)
{
    QWidget window;
    MacEnvironment::write<MacThemeKey>(&window, MacTheme::make(u"#5091F1", true, false, false));
    // Both faces are children of the window, which gives them its theme and deletes them.
    auto* withoutArt = new MacPortraitFace(nullptr, &window);
    auto* face = new MacPortraitFace(MacPortraitArtwork::shared(), &window);
    withoutArt->resize(80, 80);
    face->resize(80, 80);
    EXPECT_TRUE(withoutArt->showsFallback());
    ASSERT_FALSE(face->showsFallback());
    EXPECT_EQ(face->frame().width(), MacPortraitArtwork::shared()->manifest().frameSize[0]);

    // This copy shares its data with the face's frame, so it keeps the coloured pixels and their
    // key after the theme changes.
    const QImage blue = face->frame();
    MacEnvironment::write<MacThemeKey>(&window, MacTheme::make(u"#5091F1", true, true, false));
    EXPECT_NE(face->frame().cacheKey(), blue.cacheKey());
    EXPECT_LT(colourfulness(face->frame()), 12) << "a greyscale face";
    EXPECT_GT(colourfulness(blue), 60);

    // Still the greyscale theme with unlit eyes, so the next change of key can come only from the
    // eyes.
    const qint64 dark = face->frame().cacheKey();
    face->setMoment(eyes(1.0));
    EXPECT_NE(face->frame().cacheKey(), dark) << "lit eyes are another frame";

    QImage painted(80, 80, QImage::Format_ARGB32_Premultiplied);
    for (MacPortraitFace* shown : {withoutArt, face}) {
        painted.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which would otherwise fill the
        // corner that has to stay transparent.
        shown->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_GT(qAlpha(painted.pixel(40, 40)), 200);
        EXPECT_EQ(qAlpha(painted.pixel(1, 1)), 0);
    }
    // The face is decoration: clicks go through to what lies beneath, and assistive tools are told
    // it is invisible.
    EXPECT_TRUE(face->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(face)->state().invisible);
}

TEST(MacPortraitFace, aFrameComingRoundAgainIsShownAsScaledBeforeUntilTheSizeOrThemeChanges)
{
    QWidget window;
    MacEnvironment::write<MacThemeKey>(&window, MacTheme::make(u"#5091F1", true, false, false));
    auto* face = new MacPortraitFace(MacPortraitArtwork::shared(), &window);
    face->resize(80, 80);
    // Qt holds back the resize events of a hidden widget until it is shown, so the window must be
    // visible for the resizes below to arrive at once.
    window.show();
    const double frameSeconds = 1 / MacPortraitArtwork::shared()->manifest().fps;
    // Half a frame in, rounding cannot tip the time into a neighbouring frame: 0.5 is in frame 0
    // and 1.5 in frame 1.
    face->setMoment(moving(0.5 * frameSeconds));
    const QImage first = face->shown();
    face->setMoment(moving(1.5 * frameSeconds));
    EXPECT_NE(face->shown().cacheKey(), first.cacheKey()) << "the next hair frame";
    // Elapsed time 0 is hair frame 0 again, so only the eyes differ from the first image.
    face->setMoment(eyes(1.0));
    const QImage lit = face->shown();
    EXPECT_NE(lit.cacheKey(), first.cacheKey()) << "lit eyes";

    face->setMoment(moving(0.5 * frameSeconds));
    // An equal key means the very image from before; one scaled again would have the same pixels
    // under a new key.
    EXPECT_EQ(face->shown().cacheKey(), first.cacheKey());
    face->setMoment(eyes(1.0));
    EXPECT_EQ(face->shown().cacheKey(), lit.cacheKey());
    // What is kept is what scaling the frame gives.
    EXPECT_EQ(face->shown(), face->frame().scaled(face->shown().size(), Qt::KeepAspectRatio,
                                                  Qt::SmoothTransformation));

    face->resize(60, 60);
    EXPECT_EQ(face->shown().width(), 60);
    face->resize(80, 80);
    // The size is 80 again and the moment has not changed, so a new key shows that a resize drops
    // the kept images instead of storing them by size.
    EXPECT_NE(face->shown().cacheKey(), lit.cacheKey()) << "scaled anew after a resize";
    const QImage resized = face->shown();
    MacEnvironment::write<MacThemeKey>(&window, MacTheme::make(u"#5091F1", true, true, false));
    EXPECT_NE(face->shown(), resized) << "drawn anew in the new theme";
    EXPECT_EQ(face->shown(), face->frame().scaled(face->shown().size(), Qt::KeepAspectRatio,
                                                  Qt::SmoothTransformation))
        << "the greyscale theme's face";
}
