#include "design/MacUIScale.h"

#include <gtest/gtest.h>

TEST(ScaledSize, snapsToHalfPointsAwayFromZeroAndLeavesScaleOneAlone)
{
    struct Case {
        const char* name;
        double base;
        double scale;
        double expected;
    };
    const Case cases[] = {
        {"unscaled", 13, 1.0, 13},
        {"withinToleranceIsExact", 11.3, 1.00005, 11.3},
        {"justOutsideToleranceRounds", 11.5, 1.0002, 11.5},
        {"justOutsideToleranceKeepsWhole", 28, 1.0002, 28},
        {"upToHalf", 7, 1.1, 7.5},
        {"downToHalf", 28, 0.8, 22.5},
        {"largestScale", 12.5, 1.35, 17},
        {"smallScaleWhole", 12.5, 0.8, 10},
        {"smallScaleHalf", 11.5, 0.8, 9},
        {"roundsDown", 9, 0.8, 7},
        {"tieAwayFromZero", 7, 1.25, 9},
        {"exactHalf", 6, 1.25, 7.5},
        {"buttonHeight", 28, 1.15, 32},
        {"buttonPadding", 12, 1.15, 14},
        {"buttonFont", 13, 1.15, 15},
        {"negativeTieAwayFromZero", -7, 1.25, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(scaledSize(c.base, c.scale), c.expected);
    }
}
