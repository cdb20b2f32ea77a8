/*
 * Checks which resize edge a point near the panel's border belongs to, that the zones laid along
 * the border agree with that answer, and which cursor an edge shows. It then checks how dragging
 * an edge changes the frame, with y growing downwards. A drag is given as a start frame and a
 * delta, and the result is held between a minimum and a maximum size and, when a screen is passed,
 * 4 points inside it.
 */
#include "shell/MacPanelResizeEdge.h"

#include <QRegion>

#include <gtest/gtest.h>

using Edge = MacPanelResizeEdge;

TEST(MacPanelResizeEdge, cornersWinOverSidesAndTheMiddleHasNoEdge)
{
    const QRectF panel(0, 0, 400, 500);
    struct Case {
        const char* name;
        QPointF point;
        std::optional<Edge> expected;
    };
    // Sides reach less than 6 points inwards, but corners reach further: {13, 487} is 13 from the
    // left and from the bottom, too far for either side, yet it is the bottom left corner.
    const Case cases[] = {
        {"nearLeftAndTopIsTopLeft", {5, 10}, Edge::topLeft},
        {"nearLeftFarFromTopIsLeft", {5, 20}, Edge::left},
        {"threeFromRightIsRight", {397, 250}, Edge::right},
        {"topRightCorner", {390, 3}, Edge::topRight},
        {"bottomLeftCorner", {13, 487}, Edge::bottomLeft},
        {"bottomRightCorner", {399, 499}, Edge::bottomRight},
        {"topSide", {200, 5}, Edge::top},
        {"bottomSide", {200, 495}, Edge::bottom},
        {"sixAwayIsNoEdge", {6, 250}, std::nullopt},
        {"middle", {200, 250}, std::nullopt},
        {"outside", {-1, 250}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacPanelResizeEdges::hit(c.point, panel), c.expected);
    }
    EXPECT_EQ(MacPanelResizeEdges::hit({0, 0}, QRectF(0, 0, 0, 10)), std::nullopt) << "empty rectangle";
}

TEST(MacPanelResizeEdge, zonesOfAPanelCoverExactlyThePointsWithAnEdge)
{
    // At 28 by 28 the corners still have their full 14 points and meet in the middle, so every
    // point has an edge.
    for (const QSizeF size : {QSizeF(400, 500), QSizeF(28, 28)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const auto zones = MacPanelResizeEdges::zones(size);
        // Sampling at half points keeps clear of the zone borders, where QRectF::contains counts
        // the border itself as inside while a point exactly 6 away has no edge.
        for (double x = 0.5; x < size.width(); x += 1) {
            for (double y = 0.5; y < size.height(); y += 1) {
                const QPointF point(x, y);
                const auto zone = std::find_if(zones.begin(), zones.end(),
                                               [&](const auto& z) { return z.second.contains(point); });
                // Compares only whether there is an edge, not which one.
                const bool hitsEdge = MacPanelResizeEdges::hit(point, QRectF(QPointF(), size)).has_value();
                ASSERT_EQ(zone != zones.end(), hitsEdge) << x << "," << y;
            }
        }
    }
    // A view under 28 points wide gets half-width corners and no top or bottom strip.
    const auto narrow = MacPanelResizeEdges::zones(QSizeF(20, 300));
    // Four corners and the two sides.
    EXPECT_EQ(narrow.size(), 6);
    EXPECT_EQ(narrow.first(), std::make_pair(Edge::topLeft, QRectF(0, 0, 10, 10)));
}

TEST(MacPanelResizeEdge, diagonalCornersGetDiagonalCursors)
{
    EXPECT_EQ(MacPanelResizeEdges::cursor(Edge::topLeft), Qt::SizeFDiagCursor);
    EXPECT_EQ(MacPanelResizeEdges::cursor(Edge::bottomLeft), Qt::SizeBDiagCursor);
    EXPECT_EQ(MacPanelResizeEdges::cursor(Edge::top), Qt::SizeVerCursor);
    EXPECT_EQ(MacPanelResizeEdges::cursor(Edge::right), Qt::SizeHorCursor);
}

TEST(MacPanelResizeEdge, resizedFrameHoldsSizesAndStaysInsideTheScreen)
{
    const QSizeF minimum(340, 420);
    const QSizeF maximum(820, 1100);
    const QRectF screen(0, 0, 1000, 800);
    const QRectF start(100, 100, 400, 500);
    struct Case {
        const char* name;
        Edge edge;
        QRectF start;
        QPointF delta;
        std::optional<QRectF> area;
        QRectF expected;
    };
    // The side opposite the dragged edge stays put while sizes are clamped. Dragging left by 300
    // would leave a width of 100; it is raised to 340, and with the right side at 500 the frame
    // starts at 160. When the height is cut to 800 - 16 = 784 with the bottom at 800, the top
    // would be 16, and the whole frame then moves up 4 to end at 796. Delta along an axis the edge
    // does not own is ignored.
    const Case cases[] = {
        {"rightGrows", Edge::right, start, {50, 0}, screen, {100, 100, 450, 500}},
        {"rightStopsAtMaximumWidth", Edge::right, start, {2000, 0}, std::nullopt, {100, 100, 820, 500}},
        {"rightStopsFourInsideTheScreen", Edge::right, {500, 100, 400, 500}, {300, 0}, screen, {500, 100, 496, 500}},
        {"leftShrinksToMinimumKeepingRightSide", Edge::left, start, {300, 0}, screen, {160, 100, 340, 500}},
        {"topStopsFourInsideTheScreen", Edge::top, start, {0, -500}, screen, {100, 4, 400, 596}},
        {"heightStopsAtScreenLessSixteenThenMovesInside", Edge::top, {100, 300, 400, 500}, {0, -1000}, screen,
         {100, 12, 400, 784}},
        {"bottomStopsFourInsideTheScreen", Edge::bottom, start, {0, 900}, screen, {100, 100, 400, 696}},
        {"topLeftMovesBothSides", Edge::topLeft, start, {-20, -30}, screen, {80, 70, 420, 530}},
        {"bottomRightWithoutScreenIsUnbounded", Edge::bottomRight, start, {300, 500}, std::nullopt,
         {100, 100, 700, 1000}},
        {"topKeepsTheSides", Edge::top, start, {77, 10}, screen, {100, 110, 400, 490}},
        {"widthHeldToMaximumOnAWideScreen", Edge::left, start, {-900, 0}, QRectF(-2000, 0, 4000, 800),
         {-320, 100, 820, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacPanelResizeEdges::resizedFrame(c.edge, c.start, c.delta, minimum, maximum, c.area), c.expected);
    }
}

TEST(MacPanelResizeEdge, aScreenSmallerThanTheMinimumStillGivesAFrame)
{
    const QRectF tiny(0, 0, 300, 200);
    // The drag asks for 200 by 100, which is below even the lowered minimum of 284 by 184, so the
    // size comes from that minimum.
    const QRectF frame = MacPanelResizeEdges::resizedFrame(Edge::bottomRight, QRectF(0, 0, 300, 200), {-100, -100},
                                                          QSizeF(340, 420), QSizeF(820, 1100), tiny);
    // The minimum gives way to the screen less 16 points; the frame then fits 4 points inside.
    EXPECT_EQ(frame, QRectF(4, 4, 284, 184));
}
