/*
 * Checks a light around a panel's edge that is put together from one layer per stop. The first
 * test compares the composed light with the same ring drawn in one pass, over several shapes and
 * strengths. The second hands the same image back to compose and checks that only the changed part
 * is redrawn and reported.
 */
#include "speaker/detail/PerimeterLightLayers.h"

#include "speaker/PerimeterLight.h"
#include "support/RenderScene.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The sine keeps the sixteen levels between 0.1 and 1, and n shifts the wave, so the same n gives
// the same strengths in each run.
QList<qreal> stopsOf(int n, bool opening = false)
{
    QList<double> levels;
    for (int pool = 0; pool < 16; ++pool)
        levels.append(0.55 + 0.45 * std::sin(0.9 * n + pool));
    return PerimeterLight::strengths(levels, opening);
}

}  // namespace

// The light composed from the stops' layers is the ring stroked and blurred whole, but for the
// rounding of each layer's share.
TEST(PerimeterLightLayers, addUpToTheRingDrawnWhole)
{
    struct Case {
        const char* name;
        QSize size;
        qreal ratio;
        qreal cornerRadius;
        QColor colour;
    };
    // A radius of 28 is half the strip's height of 56, which makes its ends full half circles; 0
    // is the other extreme.
    const Case cases[] = {
        {"strip", {300, 56}, 1, 28, QColor(0xb0, 0x7c, 0xff)},
        {"stripAtRatioTwo", {300, 56}, 2, 28, QColor(0xb0, 0x7c, 0xff)},
        {"panel", {408, 560}, 1, 18, QColor(0x5a, 0xc8, 0xfa)},
        {"squareCorners", {120, 80}, 1, 0, QColor(Qt::white)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PerimeterLightLayers::Shape shape{c.size, c.ratio, c.cornerRadius, c.colour, PerimeterLight::StopCount};
        PerimeterLightLayers layers(shape);
        for (int n = 0; n < 3; ++n) {
            SCOPED_TRACE(n);
            // A new, null image each round, so compose must fill it whole although these layers
            // have composed before.
            QImage light;
            const QList<qreal> stops = stopsOf(n, n == 2);
            layers.compose(stops, light);
            const QImage whole = PerimeterLightLayers::drawnWhole(shape, stops);
            ASSERT_EQ(light.size(), whole.size());
            EXPECT_EQ(light.devicePixelRatio(), c.ratio);
            // Each layer's share rounds on its own: a few pixels differ by up to 5 of 255.
            EXPECT_LE(largestChannelDifference(light, whole), 5);
            // Two blank images would pass the comparison above, so this makes sure there is light
            // at all.
            EXPECT_GT(qAlpha(light.pixel(light.width() - 3, light.height() / 2)), 0) << "lit along the edge";
        }
    }
}

TEST(PerimeterLightLayers, composesOnlyWhatChangedAndReportsWhere)
{
    const PerimeterLightLayers::Shape shape{{300, 200}, 1, 18, QColor(Qt::white), PerimeterLight::StopCount};
    PerimeterLightLayers layers(shape);
    QImage light;
    const QList<qreal> stops = stopsOf(0);
    const QRegion first = layers.compose(stops, light);
    EXPECT_TRUE(first.contains(QPoint(2, 100)));
    EXPECT_FALSE(first.contains(QPoint(150, 100))) << "the middle is never lit";

    // Writing to the image would change its key, so an equal key shows it was left untouched.
    const qint64 made = light.cacheKey();
    EXPECT_TRUE(layers.compose(stops, light).isEmpty());
    EXPECT_EQ(light.cacheKey(), made) << "the same strengths compose nothing";

    // Stop 12 sits at the middle of the bottom edge.
    QList<qreal> moved = stops;
    moved[12] /= 2;
    const QRegion changed = layers.compose(moved, light);
    EXPECT_TRUE(changed.contains(QPoint(150, 197)));
    // The upper half lies far from the bottom edge and must not be reported as changed.
    EXPECT_FALSE(changed.intersects(QRect(0, 0, 300, 100)));
    // A halved stop would stay too bright if its old light were not cleared before the new is
    // added; a light composed from nothing shows the right result.
    QImage fresh;
    PerimeterLightLayers(shape).compose(moved, fresh);
    EXPECT_EQ(light, fresh) << "composing again over the last light changes what a fresh light would";
}
