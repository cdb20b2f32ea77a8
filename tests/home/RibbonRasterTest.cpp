#include "home/detail/RibbonRaster.h"

#include <gtest/gtest.h>

#include <array>

TEST(RibbonRaster, theCurveRunsThroughItsValuesAndNeverOvershootsFlatOnes)
{
    std::array<float, 100> heights{};
    const std::array<double, 3> flat{0.5, 0.5, 0.5};
    // 100 columns of half a point across 50 points, middle 10, amplitude 0.8: 4 points, 8 pixels.
    RibbonRaster::halfHeights(flat, 0.8, 10, 50, 0.5, heights);
    for (const float height : heights)
        EXPECT_NEAR(height, 8, 1e-4);

    const std::array<double, 3> peak{0, 1, 0};
    RibbonRaster::halfHeights(peak, 1, 10, 50, 0.5, heights);
    EXPECT_NEAR(heights[49], 20, 0.05) << "at the middle point, 10 points up";
    EXPECT_NEAR(heights[0], 0, 0.3);
    EXPECT_NEAR(heights[25], heights[74], 1e-3) << "symmetric";
    EXPECT_GT(heights[25], 0);

    std::array<float, 4> untouched{7, 7, 7, 7};
    const std::array<double, 1> one{1};
    RibbonRaster::halfHeights(one, 1, 10, 2, 0.5, untouched);
    EXPECT_EQ(untouched[0], 7) << "one value makes no curve";
}

TEST(RibbonRaster, aSpanCoversItsPixelsAndShadesItsEnds)
{
    QImage image(100, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const std::array<float, 100> heights = [] {
        std::array<float, 100> all;
        all.fill(2.5f);
        return all;
    }();
    RibbonRaster::fill(image, heights, 10, QColor(255, 0, 0), 1);
    // The span 7.5...12.5 of the column in the middle: half of rows 7 and 12, rows 8 to 11 whole.
    EXPECT_EQ(qAlpha(image.pixel(50, 6)), 0);
    EXPECT_NEAR(qAlpha(image.pixel(50, 7)), 128, 1);
    EXPECT_EQ(image.pixel(50, 9), qRgba(255, 0, 0, 255));
    EXPECT_NEAR(qAlpha(image.pixel(50, 12)), 128, 1);
    EXPECT_EQ(qAlpha(image.pixel(50, 13)), 0);
    // The ends fade in and out over a fifth of the width each.
    EXPECT_NEAR(qAlpha(image.pixel(0, 10)), 255 * 0.5 / 20, 1);
    EXPECT_NEAR(qAlpha(image.pixel(10, 10)), 255 * 10.5 / 20, 1);
    EXPECT_NEAR(qAlpha(image.pixel(99, 10)), 255 * 0.5 / 20, 1);

    // A second band lies over the first.
    RibbonRaster::fill(image, heights, 10, QColor(0, 0, 255), 0.5);
    EXPECT_EQ(image.pixel(50, 9), qRgba(128, 0, 128, 255));
}
