/*
 * Drives the animated portrait with an uptime that moves only when a test sets it, and reads the
 * results from its face and clock. Inputs go in through `setInputs`; the clock's real timer still
 * ticks, so a test changes the uptime and then waits for a tick to pick it up.
 */
#include "speaker/MacAnimatedPortraitView.h"

#include "speaker/MacGlowVisualModel.h"
#include "speaker/MacPortraitArtwork.h"
#include "speaker/MacPortraitClock.h"
#include "speaker/MacPortraitFace.h"
#include "support/WaitUntil.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class MacAnimatedPortraitViewTest : public ::testing::Test {
protected:
    // The window owns the view. A second call leaves the first view alive as its sibling and only
    // moves the `view` pointer, so references from earlier calls stay valid.
    MacAnimatedPortraitView& makeView(MacPortraitArtwork* artwork = MacPortraitArtwork::shared())
    {
        view = new MacAnimatedPortraitView([this] { return uptime; }, artwork, &window);
        view->resize(80, 80);
        return *view;
    }

    void show()
    {
        window.resize(100, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Declared before the window, so it outlives the view, whose closure reads it.
    double uptime = 300;
    QWidget window;
    MacAnimatedPortraitView* view = nullptr;
};

MacGlowState glowingEyes(double eyes)
{
    MacGlowState state;
    state.eyes = eyes;
    return state;
}

}  // namespace

TEST_F(MacAnimatedPortraitViewTest, theClockRunsOnceShownWhileVisibleAndMoving)
{
    MacAnimatedPortraitView& portrait = makeView();
    portrait.setInputs({true, true, {}, nullptr, 0, std::nullopt});
    EXPECT_FALSE(portrait.clock().isStarted()) << "not before it is first shown";
    show();
    ASSERT_TRUE(portrait.clock().isStarted());
    EXPECT_TRUE(portrait.clock().scheduledDelay());

    // The clock started at 300 and now reads 305. Only the moment of the tick is uncertain, so the
    // wait is for a change and the value can then be compared exactly.
    uptime += 5.0;
    ASSERT_TRUE(waitUntil([&] { return portrait.face().moment().elapsed > 0; }));
    EXPECT_DOUBLE_EQ(portrait.face().moment().elapsed, 5.0);
    EXPECT_TRUE(portrait.face().moment().moving);
    EXPECT_EQ(portrait.face().moment().now, uptime) << "no fixed time: the current uptime";

    // A pause keeps the clock started but schedules no tick; hiding stops it altogether.
    portrait.setInputs({true, false, {}, nullptr, 0, std::nullopt});
    EXPECT_TRUE(portrait.clock().isStarted());
    EXPECT_FALSE(portrait.clock().scheduledDelay()) << "paused";
    portrait.setInputs({false, false, {}, nullptr, 0, std::nullopt});
    EXPECT_FALSE(portrait.clock().isStarted()) << "hidden";
}

TEST_F(MacAnimatedPortraitViewTest, theEyesFollowTheGlowModelOrTheFallbackLevel)
{
    MacGlowVisualModel glow;
    MacAnimatedPortraitView& portrait = makeView();
    const MacPortraitCue cue{false, true, false, 299.5};
    // The fixed time 301 takes the place of the fixture's uptime of 300.
    portrait.setInputs({true, false, cue, nullptr, 0.25, 301.0});
    show();
    EXPECT_EQ(portrait.face().moment().playbackEyes, 0.25);
    EXPECT_EQ(portrait.face().moment().cue, cue);
    EXPECT_EQ(portrait.face().moment().now, 301.0);
    EXPECT_FALSE(portrait.findChild<QWidget*>(u"liveEyesLeaf"_s));

    portrait.setInputs({true, false, cue, &glow, 0.25, 301.0});
    auto* leaf = portrait.findChild<QWidget*>(u"liveEyesLeaf"_s);
    ASSERT_TRUE(leaf);
    EXPECT_EQ(portrait.face().parentWidget(), leaf);
    // The new model has no glow yet, so 0 shows that its value is used and the 0.25 is ignored.
    EXPECT_EQ(portrait.face().moment().playbackEyes, 0) << "the model's eyes, not the fallback";
    glow.apply(glowingEyes(0.7));
    EXPECT_EQ(portrait.face().moment().playbackEyes, 0.7);
    EXPECT_EQ(portrait.face().geometry(), leaf->rect());
    // Qt hides a widget when its parent changes, so the face has to be shown again after each
    // move.
    EXPECT_TRUE(portrait.face().isVisible());

    portrait.setInputs({true, false, cue, nullptr, 0.25, 301.0});
    EXPECT_FALSE(portrait.findChild<QWidget*>(u"liveEyesLeaf"_s));
    EXPECT_EQ(portrait.face().parentWidget(), &portrait);
    EXPECT_TRUE(portrait.face().isVisible());
    // The model outlives its use here; a connection left over would turn the 0.25 into 0.2.
    glow.apply(glowingEyes(0.2));
    EXPECT_EQ(portrait.face().moment().playbackEyes, 0.25) << "a model no longer given is not followed";
}

TEST_F(MacAnimatedPortraitViewTest, withoutArtworkTheFaceIsTheFallbackAtFiftyThirdsFramesASecond)
{
    MacAnimatedPortraitView& portrait = makeView(nullptr);
    EXPECT_TRUE(portrait.face().showsFallback());
    // One frame every 60 ms.
    EXPECT_DOUBLE_EQ(portrait.clock().fps(), 50.0 / 3.0);
    EXPECT_FALSE(makeView().face().showsFallback());
}
