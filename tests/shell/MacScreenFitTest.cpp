/*
 * Checks how a frame is matched to a screen and then moved or shrunk to stay 8 points inside it.
 * The y axis points up: a frame's y is its bottom edge, and a frame is given by its top left
 * corner, from which it hangs down. Clamping moves a frame and keeps its size, while fitting may
 * also shrink it. Fixed cases pin down exact numbers, and a random test checks the general rules
 * over many sets of screens.
 */
#include "shell/MacScreenFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double Inset = 8;

bool finite(const QRectF& frame)
{
    return std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width())
           && std::isfinite(frame.height());
}

// Within the screen less 8 points on every side, allowing for the rounding of the sums.
bool insideInset(const QRectF& frame, const QRectF& screen)
{
    // The limits move outward by a millionth, so a frame touching the margin is not turned down
    // for a rounding error.
    const QRectF inset = screen.adjusted(Inset - 1e-6, Inset - 1e-6, -Inset + 1e-6, -Inset + 1e-6);
    return inset.contains(frame);
}

QRectF hungFrom(QPointF topLeft, QSizeF size)
{
    return QRectF(topLeft.x(), topLeft.y() - size.height(), size.width(), size.height());
}

}  // namespace

TEST(MacScreenFit, bestScreenAndFittedFrames)
{
    const QRectF left(0, 0, 1000, 800);
    const QRectF right(1000, 0, 1000, 800);
    EXPECT_EQ(bestScreenFrame({}, QRectF(0, 0, 10, 10)), std::nullopt);
    // The frame spans x 900 to 1200: 100 wide on the left screen, 200 on the right.
    EXPECT_EQ(bestScreenFrame({left, right}, QRectF(900, 100, 300, 56)), right) << "the larger overlap";
    EXPECT_EQ(bestScreenFrame({left, right}, QRectF(950, 100, 100, 56)), left) << "a tie goes to the earlier";
    EXPECT_EQ(bestScreenFrame({left, right}, QRectF(5000, 5000, 10, 10)), left) << "none meets it: the first";
    EXPECT_EQ(bestScreenFrame({left, right}, QRectF(1999, 100, 300, 56)), right)
        << "an overlap one point wide beats a screen that is not met";
    EXPECT_EQ(bestScreenFrame({right}, QRectF(0, 0, 10, 10)), right) << "a lone screen, met or not";

    struct Case {
        const char* name;
        QList<QRectF> screens;
        QPointF topLeft;
        QSizeF size;
        QRectF expected;
    };
    // In farAwayLandsOnFirst the right limit gives x = 1000 - 8 - 408 = 584 and the top limit y =
    // 800 - 8 - 560 = 232. In narrowScreenOnePoint, 16 less 8 on both sides leaves no width, so 1
    // is kept.
    const Case cases[] = {
        {"noScreensUnmoved", {}, {5000, 5000}, {408, 560}, {5000, 4440, 408, 560}},
        {"farAwayLandsOnFirst", {left, right}, {9000, 9000}, {408, 560}, {584, 232, 408, 560}},
        // The corner lies 200 left of the boundary: the left screen holds it.
        {"cornerDecides", {left, right}, {800, 700}, {408, 560}, {584, 140, 408, 560}},
        {"tallerShrinks", {left}, {100, 790}, {408, 2000}, {100, 8, 408, 784}},
        {"narrowScreenOnePoint", {QRectF(0, 0, 16, 800)}, {0, 700}, {408, 560}, {8, 140, 1, 560}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitFrameToScreens(c.screens, c.topLeft, c.size), c.expected);
    }
    EXPECT_EQ(clampFrameToScreens({QRectF(0, 0, 300, 300)}, {50, 250}, {500, 500}), QRectF(8, 8, 500, 500))
        << "too large: left and bottom edges 8 inside";
    EXPECT_EQ(clampFrameToScreens({}, {50, 250}, {500, 500}), QRectF(50, -250, 500, 500)) << "no screens: unmoved";
    EXPECT_EQ(clampFrameToScreens({QRectF(0, 0, 1440, 875)}, {-600, 2000}, {268, 80}), QRectF(8, 787, 268, 80))
        << "a lone screen the frame misses still takes it, 8 inside its edges";
    EXPECT_EQ(fitFrameToScreens({QRectF(0, 0, 1440, 875)}, {100, 870}, {408, 5000}), QRectF(100, 8, 408, 859))
        << "too tall: the visible height less 16, its top 8 below the top";
}

// Whatever the screens, a frame comes out finite; one that fits inside the chosen screen less 8
// points lands there; the fitted frame is never larger than asked and always fits.
TEST(MacScreenFit, framesStayOnTheirScreenWhateverTheScreens)
{
    // A new seed in each run, printed with a failure so the run can be repeated by putting it in
    // here.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const auto uniform = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    for (int round = 0; round < 2000; ++round) {
        QList<QRectF> screens;
        const int count = std::uniform_int_distribution<int>(1, 4)(random);
        // Sizes start at 1, so a screen can be too small to hold a frame inside the margin; the
        // conditions below leave such screens out.
        for (int index = 0; index < count; ++index)
            screens.append(QRectF(uniform(-4000, 4000), uniform(-3000, 3000), uniform(1, 3000), uniform(1, 2000)));
        const QPointF topLeft(uniform(-9000, 9000), uniform(-9000, 9000));
        const QSizeF size(uniform(1, 1500), uniform(1, 1500));
        SCOPED_TRACE(testing::Message() << "round " << round);

        const QRectF clamped = clampFrameToScreens(screens, topLeft, size);
        ASSERT_TRUE(finite(clamped));
        EXPECT_EQ(clamped.size(), size) << "clamping never resizes";
        const QRectF screen = *bestScreenFrame(screens, hungFrom(topLeft, size));
        ASSERT_TRUE(screens.contains(screen));
        if (size.width() <= screen.width() - 2 * Inset && size.height() <= screen.height() - 2 * Inset) {
            EXPECT_TRUE(insideInset(clamped, screen)) << "a frame that fits lands inside its screen";
        }

        const QRectF fitted = fitFrameToScreens(screens, topLeft, size);
        ASSERT_TRUE(finite(fitted));
        EXPECT_LE(fitted.width(), size.width());
        EXPECT_LE(fitted.height(), size.height());
        EXPECT_GE(fitted.width(), 1);
        EXPECT_GE(fitted.height(), 1);
        // Fitting picks the screen by a 300 by 56 strip under the corner, not by the whole frame.
        // In cornerDecides that strip has 200 of its width on the left screen and 100 on the
        // right, while the full 408 would favour the right, 208 to 200.
        const QRectF corner = *bestScreenFrame(screens, hungFrom(topLeft, QSizeF(300, 56)));
        // More than 17 is needed: 16 for the margins and 1 for the smallest fitted size.
        if (corner.width() > 2 * Inset + 1 && corner.height() > 2 * Inset + 1) {
            EXPECT_TRUE(insideInset(fitted, corner)) << "the fitted frame lies inside the screen around its corner";
        }
    }
}
