/*
 * Checks the rounded outline a window gets when no compositor blends its corners. Fakes stand in
 * for the compositor and the window shape, and the shape keeps each value it is given, so the
 * tests can count the updates as well as compare them.
 */
#include "shell/MacRoundedWindowShape.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "support/FakeBoundingShape.h"
#include "support/FakeCompositingWatcher.h"

#include <QWidget>

#include <gtest/gtest.h>

TEST(MacRoundedWindowShape, theOutlineKeepsPixelsWhoseCentresLieInsideTheCorners)
{
    const QRegion outline = MacRoundedWindowShape::outline({100, 60}, 20);
    EXPECT_FALSE(outline.contains(QPoint(0, 0)));
    EXPECT_FALSE(outline.contains(QPoint(99, 59)));
    // The centre of pixel (4, 4) is 15.5 from the circle's centre (20, 20) on both axes, about
    // 21.9 away and so outside the radius of 20; pixel (6, 6) below is at 13.5, about 19.1 away,
    // and stays.
    EXPECT_FALSE(outline.contains(QPoint(4, 4))) << "outside the corner's circle";
    EXPECT_TRUE(outline.contains(QPoint(6, 6)));
    EXPECT_TRUE(outline.contains(QPoint(20, 0))) << "the straight top edge";
    EXPECT_TRUE(outline.contains(QPoint(0, 30)));
    EXPECT_EQ(MacRoundedWindowShape::outline({100, 60}, 0), QRegion(0, 0, 100, 60));
    EXPECT_EQ(MacRoundedWindowShape::outline({100, 10}, 40), MacRoundedWindowShape::outline({100, 10}, 5))
        << "held to half the shorter side";
    EXPECT_TRUE(MacRoundedWindowShape::outline({}, 20).isEmpty());
}

TEST(MacRoundedWindowShape, onlyWithoutACompositorTheWindowIsOutlinedAndOpaque)
{
    FakeCompositingWatcher compositor(false);
    FakeBoundingShape shape;
    QWidget window;
    window.resize(200, 100);
    window.show();
    auto* rounding = new MacRoundedWindowShape(window, 20, compositor, shape);
    ASSERT_EQ(shape.calls.size(), 1);
    EXPECT_EQ(shape.calls.last(), MacRoundedWindowShape::outline({200, 100}, 20));
    EXPECT_TRUE(MacEnvironment::value<MacOpaqueWindowKey>(&window));

    window.resize(300, 100);
    ASSERT_EQ(shape.calls.size(), 2);
    EXPECT_EQ(shape.calls.last(), MacRoundedWindowShape::outline({300, 100}, 20)) << "follows the size";

    // Clearing the outline is one more call, with no value; the later resize must not bring it
    // back.
    compositor.setRunning(true);
    ASSERT_EQ(shape.calls.size(), 3);
    EXPECT_EQ(shape.calls.last(), std::nullopt);
    EXPECT_FALSE(MacEnvironment::value<MacOpaqueWindowKey>(&window));
    window.resize(320, 100);
    EXPECT_EQ(shape.calls.size(), 3) << "a blended window needs no outline";
    EXPECT_EQ(rounding->appliedOutline(), std::nullopt);
}
