#include "design/ControlPainting.h"
#include "design/MacPanelEdgeMask.h"
#include "support/RenderScene.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A blend from a kept image rounds each channel once more than a direct fill.
constexpr int Tolerance = 2;

// The same drawing through fillRounded, twice (the second from what the first kept), and as the
// path filled directly.
struct Drawn {
    QImage first;
    QImage again;
    QImage direct;
};

Drawn drawBothWays(qreal ratio, const std::function<void(QPainter&)>& setUp, const QRectF& rect, qreal radius,
                   const QColor& colour)
{
    const QSize size(160, 140);
    Drawn drawn{gradientBackdrop(size, ratio), gradientBackdrop(size, ratio), gradientBackdrop(size, ratio)};
    for (QImage* image : {&drawn.first, &drawn.again}) {
        QPainter painter(image);
        setUp(painter);
        ControlPainting::fillRounded(painter, rect, radius, colour);
    }
    QPainter painter(&drawn.direct);
    setUp(painter);
    painter.fillPath(MacPanelEdgeMask::roundedRect(rect, radius), colour);
    return drawn;
}

}  // namespace

TEST(ControlPainting, aRoundedFillDrawnFromWhatItKeptMatchesThePathFilled)
{
    struct Case {
        const char* name;
        qreal ratio;
        std::function<void(QPainter&)> setUp;
        QRectF rect;
        qreal radius;
        QColor colour;
    };
    const auto antialiased = [](QPainter& painter) { painter.setRenderHint(QPainter::Antialiasing); };
    const Case cases[] = {
        {"tallPillOfManySpans", 1, antialiased, QRectF(10, 6, 44, 120), 22, QColor(255, 255, 255, 90)},
        {"fractionalPlace", 1, antialiased, QRectF(10.3, 7.75, 90.5, 28.25), 9, QColor(30, 20, 40, 200)},
        {"doubleRatio", 2, antialiased, QRectF(12.5, 20.25, 100, 30), 15, QColor(250, 240, 255, 160)},
        {"movedAndFaded",
         1,
         [](QPainter& painter) {
             painter.setRenderHint(QPainter::Antialiasing);
             painter.translate(17.5, 9.25);
             painter.setOpacity(0.45);
         },
         QRectF(3, 4, 80, 60), 12, QColor(10, 120, 60)},
        {"aliased", 1, [](QPainter&) {}, QRectF(8.5, 8.5, 70, 50), 10, QColor(200, 30, 30, 180)},
        {"radiusBeyondTheShape", 1, antialiased, QRectF(20, 20, 60, 24), 40, QColor(0, 0, 0, 120)},
        {"rotatedIsFilled",
         1,
         [](QPainter& painter) {
             painter.setRenderHint(QPainter::Antialiasing);
             painter.translate(80, 20);
             painter.rotate(30);
         },
         QRectF(0, 0, 60, 40), 10, QColor(40, 40, 200, 220)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = drawBothWays(c.ratio, c.setUp, c.rect, c.radius, c.colour);
        EXPECT_NE(drawn.direct, gradientBackdrop(QSize(160, 140), c.ratio)) << "the fill shows";
        EXPECT_LE(largestChannelDifference(drawn.first, drawn.direct), Tolerance);
        EXPECT_EQ(drawn.again, drawn.first) << "what was kept draws the same";
    }
}

TEST(ControlPainting, aClearFillDrawsNothing)
{
    const Drawn drawn = drawBothWays(
        1, [](QPainter& painter) { painter.setRenderHint(QPainter::Antialiasing); }, QRectF(10, 10, 50, 50), 8,
        Qt::transparent);
    EXPECT_EQ(drawn.first, gradientBackdrop(QSize(160, 140), 1));
}
