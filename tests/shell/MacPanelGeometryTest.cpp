#include "shell/MacPanelGeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

}  // namespace

TEST(MacPanelGeometry, sizeRuleClampsAndFillsNonFiniteDimensionsPerScale)
{
    struct Case {
        const char* name;
        double width, height, scale;
        QSizeF expected;
    };
    const Case cases[] = {
        {"nanWidthTakesDefault", NaN, 700, 1.0, {408, 700}},
        {"belowMinimumAndAboveMaximum", 200, 2000, 1.0, {340, 1100}},
        {"atMinimumStays", 340, 420, 1.0, {340, 420}},
        {"infinityTakesDefault", Infinity, -Infinity, 1.0, {408, 560}},
        {"scaledDefault", NaN, NaN, 1.2, {490, 672}},
        {"scaledMinimum", 1, 1, 1.2, {408, 504}},
        {"scaledMaximum", 5000, 5000, 1.2, {984, 1320}},
        {"smallScaleKeepsUnscaledMaximum", 5000, 5000, 0.8, {820, 1100}},
        {"smallScaleMinimum", 1, 1, 0.8, {272, 336}},
        {"nearlyUnitScaleUsesConstants", 1, 1, 1.00005, {340, 420}},
        {"halvesRoundAwayFromZero", NaN, NaN, 1.25, {510, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clampedPanelSize(c.width, c.height, c.scale), c.expected);
    }
    EXPECT_EQ(panelMinSize(1.2), QSizeF(408, 504));
    EXPECT_EQ(panelMaxSize(0.8), QSizeF(820, 1100));
}

TEST(MacPanelGeometry, frameBelowTheStatusItem)
{
    const QRectF visible(0, 0, 1440, 875);  // a 900-point screen less a 25-point bar
    struct Case {
        const char* name;
        std::optional<QRectF> anchor;
        QRectF visibleFrame;
        QSizeF size;
        QRectF expected;
    };
    const Case cases[] = {
        // Hangs 4 below the button, right edges lined up.
        {"anchored", QRectF(1000, 878, 22, 22), visible, {408, 560}, {614, 314, 408, 560}},
        // Without an anchor the top-right corner sits 8 inside the visible frame's.
        {"unanchored", std::nullopt, visible, {408, 560}, {1024, 307, 408, 560}},
        // A button near the right edge: the panel keeps 8 from it.
        {"nearRightEdge", QRectF(1430, 878, 22, 22), visible, {408, 560}, {1024, 314, 408, 560}},
        // A button near the left edge: the panel keeps 8 from the left.
        {"nearLeftEdge", QRectF(20, 878, 22, 22), visible, {408, 560}, {8, 314, 408, 560}},
        // Never above the visible frame's top.
        {"anchorAboveTop", QRectF(1000, 2000, 22, 22), visible, {408, 560}, {614, 315, 408, 560}},
        // Only 300 high: the height shrinks to what is left below the button.
        {"shortScreen", QRectF(1000, 278, 22, 22), QRectF(0, 0, 1440, 300), {408, 560}, {614, 8, 408, 266}},
        // A narrow screen: the width shrinks to the visible width less 16.
        {"narrowScreen", std::nullopt, QRectF(0, 0, 300, 875), {408, 560}, {8, 307, 284, 560}},
        // No room at all still leaves 1 point.
        {"noRoom", QRectF(10, 6, 5, 5), QRectF(0, 0, 10, 10), {408, 560}, {8, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panelFrameBelowStatusItem(c.anchor, c.visibleFrame, c.size), c.expected);
    }
}

TEST(MacPanelGeometry, frameGrownOutOfTheStrip)
{
    const QRectF left(0, 0, 1440, 875);
    const QRectF right(1440, 0, 1920, 1055);
    struct Case {
        const char* name;
        QList<QRectF> screens;
        QRectF strip;
        QSizeF size;
        QRectF expected;
    };
    const Case cases[] = {
        // Strip in the top right: the panel grows down and to the left from it.
        {"topRight", {left}, QRectF(1132, 811, 300, 56), {408, 560}, {1024, 307, 408, 560}},
        // Strip in the bottom left: the panel grows up and to the right.
        {"bottomLeft", {left}, QRectF(20, 20, 300, 56), {408, 560}, {20, 20, 408, 560}},
        // The screen with the larger share of the strip wins.
        {"secondScreen", {left, right}, QRectF(1400, 900, 300, 56), {408, 560}, {1448, 396, 408, 560}},
        // Off every screen: the nearest screen, and the frame is pulled inside it.
        {"offScreen", {left, right}, QRectF(-900, 300, 300, 56), {408, 560}, {8, 300, 408, 560}},
        // No screens: the size hangs from the strip's top-left corner.
        {"noScreens", {}, QRectF(100, 100, 300, 56), {408, 560}, {100, -404, 408, 560}},
        // A small screen shrinks the panel to its inset.
        {"smallScreen", {QRectF(0, 0, 400, 300)}, QRectF(10, 10, 300, 56), {408, 560}, {8, 8, 384, 284}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panelFrameNearStrip(c.screens, c.strip, c.size), c.expected);
    }
}

TEST(MacPanelGeometry, placementFollowsTheAnchorTheStrutsAndTheSavedPoint)
{
    const QRectF primary(0, 0, 1440, 900);
    const QRectF second(1440, 0, 1920, 1080);
    const MacScreenArea topBar{primary, {0, 0, 1440, 875}};
    const MacScreenArea bottomPanel{primary, {0, 30, 1440, 870}};
    const MacScreenArea rightDock{primary, {0, 0, 1380, 900}};
    const MacScreenArea secondScreen{second, {1440, 0, 1920, 1050}};
    struct Case {
        const char* name;
        QList<MacScreenArea> screens;
        std::optional<QRectF> anchor;
        std::optional<QPointF> pinnedAt;
        std::optional<QRectF> expected;
    };
    const Case cases[] = {
        {"trayGeometryKnown", {topBar}, QRectF(1000, 878, 22, 22), {}, QRectF(614, 314, 408, 560)},
        // A StatusNotifier tray: the point of the click, held under the visible top.
        {"pointerPointOnly", {topBar}, QRectF(1200, 890, 0, 0), {}, QRectF(792, 315, 408, 560)},
        {"noAnchorTopRight", {topBar}, {}, {}, QRectF(1024, 307, 408, 560)},
        // A tray in a bottom panel: the panel stands above it, clear of the panel's strut.
        {"bottomStrutTray", {bottomPanel}, QRectF(1000, 4, 22, 22), {}, QRectF(614, 30, 408, 560)},
        {"bottomStrutNoAnchor", {bottomPanel}, {}, {}, QRectF(1024, 332, 408, 560)},
        {"sideStrutNoAnchor", {rightDock}, {}, {}, QRectF(964, 332, 408, 560)},
        {"trayOnTheSecondScreen", {topBar, secondScreen}, QRectF(3000, 1055, 22, 22), {}, QRectF(2614, 490, 408, 560)},
        {"pinnedAtItsSavedPoint", {topBar, secondScreen}, QRectF(1000, 878, 22, 22), QPointF(1600, 900),
         QRectF(1600, 340, 408, 560)},
        {"noScreens", {}, QRectF(1000, 878, 22, 22), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacPanelPlacement placement;
        placement.screens = c.screens;
        placement.anchor = c.anchor;
        placement.pinnedOrDetached = c.pinnedAt.has_value();
        placement.savedTopLeft = c.pinnedAt;
        placement.size = {408, 560};
        EXPECT_EQ(placedPanelFrame(placement), c.expected);
    }
}

TEST(MacPanelGeometry, scaleRoundTripsGiveTheSavedSizeBack)
{
    struct Case {
        const char* name;
        QSizeF saved;
        QList<double> scales;  // applied one after the other, starting from 1.0
    };
    const Case cases[] = {
        {"default", {408, 560}, {1.1, 1.0, 0.9, 1.0, 1.25, 1.0}},
        {"manySmallSteps", {408, 560}, {0.9, 0.8, 0.9, 1.0, 1.1, 1.2, 1.1, 1.0}},
        {"userSize", {517, 733}, {1.3, 0.85, 1.0}},
        {"atTheMinimum", {340, 420}, {0.8, 1.0, 0.8, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<MacRescaledPanelSize> last;
        QSizeF saved = c.saved;
        double scale = 1.0;
        for (const double next : c.scales) {
            last = rescaledPanelSize(saved, last, scale, next);
            saved = last->saved;
            scale = next;
        }
        EXPECT_EQ(saved, c.saved);
    }

    const MacRescaledPanelSize grown = rescaledPanelSize({500, 600}, std::nullopt, 1.0, 1.1);
    EXPECT_EQ(grown.saved, QSizeF(550, 660));
    EXPECT_EQ(rescaledPanelSize({600, 700}, grown, 1.1, 1.0).saved, QSizeF(545, 636))
        << "a size the user set since starts afresh";
}
