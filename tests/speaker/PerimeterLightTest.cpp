#include "speaker/PerimeterLight.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

TEST(PerimeterLight, strengthsPeakOnPoolsAndThinBetween)
{
    std::array<double, 16> full;
    full.fill(1);
    const QList<qreal> ring = PerimeterLight::strengths(full, false);
    ASSERT_EQ(ring.size(), PerimeterLight::StopCount);
    const qreal between = 0.29 + 0.71 * (1 - 0.33 * 0.75);
    for (int k = 0; k < ring.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(ring[k], k % 3 == 0 ? 1.0 : between, 1e-9);
    }

    std::array<double, 16> single{};
    single[5] = 1;
    const QList<qreal> one = PerimeterLight::strengths(single, false);
    EXPECT_NEAR(one[0], 0.29, 1e-12);
    EXPECT_NEAR(one[15], 1, 1e-12);
    EXPECT_NEAR(one[48], one[0], 1e-12);

    const QList<qreal> opening = PerimeterLight::strengths(single, true);
    EXPECT_NEAR(opening[0], 0.29 * 0.75, 1e-12);
    EXPECT_NEAR(opening[15], 0.75, 1e-12);

    const std::array<double, 15> tooFew{};
    EXPECT_TRUE(PerimeterLight::strengths(tooFew, false).isEmpty());
}

// The strip and the floating panel draw fixed levels when they have no glow model of their own.
TEST(PerimeterLight, drawsFixedLevelsOnlyWhenThereAreSixteen)
{
    PerimeterLight light(0);
    light.resize(120, 80);
    light.show();
    EXPECT_TRUE(light.light().isNull());
    light.setLevels(QList<double>(15, 0.8), false);
    EXPECT_TRUE(light.light().isNull()) << "fifteen levels draw nothing";

    light.setLevels(QList<double>(16, 0.8), false);
    ASSERT_FALSE(light.light().isNull());
    const QImage full = light.light();
    EXPECT_GT(qAlpha(full.pixel(2, 40)), 0) << "lit along the edge";
    EXPECT_EQ(qAlpha(full.pixel(60, 40)), 0) << "not in the middle";
    light.setLevels(QList<double>(16, 0.8), true);
    EXPECT_LT(qAlpha(light.light().pixel(2, 40)), qAlpha(full.pixel(2, 40))) << "dimmer while the opening plays";

    light.setLevels({}, false);
    EXPECT_TRUE(light.light().isNull());
    EXPECT_TRUE(light.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&light)->state().invisible);
}

namespace {

QList<double> movingLevels(int n)
{
    QList<double> levels;
    for (int pool = 0; pool < 16; ++pool)
        levels.append(0.55 + 0.45 * std::sin(0.9 * n + pool));
    return levels;
}

// Every region a widget is asked to paint.
class PaintRegions final : public QObject {
public:
    explicit PaintRegions(QWidget& widget) { widget.installEventFilter(this); }

    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

}  // namespace

// A light on screen in a host of a colour scheme.
struct HostedLight {
    QWidget host;
    PerimeterLight light{18, &host};

    HostedLight(ColourScheme scheme, QSize size)
    {
        MacEnvironment::write<MacColourSchemeKey>(&host, scheme);
        host.resize(320, 200);
        light.resize(size);
        host.show();
    }
};

// What a light keeps between steps (its layers, its last light) is what a fresh light makes.
TEST(PerimeterLight, looksAsTheRingMadeAfreshAfterStepsResizesAndSchemeChanges)
{
    HostedLight kept(ColourScheme::dark, {300, 180});
    for (int n = 0; n < 3; ++n)
        kept.light.setLevels(movingLevels(n), false);
    kept.light.resize(260, 160);
    kept.light.setLevels(movingLevels(3), true);
    MacEnvironment::write<MacColourSchemeKey>(&kept.host, ColourScheme::light);
    kept.light.setLevels(movingLevels(4), false);

    HostedLight fresh(ColourScheme::light, {260, 160});
    fresh.light.setLevels(movingLevels(4), false);
    ASSERT_FALSE(fresh.light.light().isNull());
    EXPECT_EQ(kept.light.light(), fresh.light.light());
}

TEST(PerimeterLight, repaintsOnlyTheBandItLights)
{
    PerimeterLight light(18);
    light.resize(300, 200);
    light.setLevels(QList<double>(16, 0.6), false);
    light.show();
    QCoreApplication::processEvents();
    PaintRegions regions(light);

    light.setLevels(movingLevels(1), false);
    QCoreApplication::processEvents();
    ASSERT_FALSE(regions.painted.isEmpty());
    EXPECT_TRUE(regions.painted.contains(QPoint(2, 100))) << "the edge";
    EXPECT_FALSE(regions.painted.contains(QPoint(150, 100))) << "not the middle";
    EXPECT_FALSE(regions.painted.intersects(QRect(40, 40, 220, 120)));

    // Pool 0 sits in the middle of the right edge: its light reaches neither the left edge nor
    // the top's left half.
    regions.painted = QRegion();
    QList<double> levels = movingLevels(1);
    levels[0] = 0.1;
    light.setLevels(levels, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(regions.painted.contains(QPoint(297, 100)));
    EXPECT_FALSE(regions.painted.intersects(QRect(0, 0, 150, 200)));

    regions.painted = QRegion();
    light.setLevels(levels, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(regions.painted.isEmpty()) << "the same levels paint nothing";
}
