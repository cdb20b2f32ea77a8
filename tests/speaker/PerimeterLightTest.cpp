#include "speaker/PerimeterLight.h"

#include <QAccessible>
#include <QImage>

#include <gtest/gtest.h>

#include <array>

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
