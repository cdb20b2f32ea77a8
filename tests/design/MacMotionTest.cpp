#include "design/MacMotion.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MacMotion, theSpringSettlesOnItsTargetWithinItsSettlingTime)
{
    const MacSpringAnimation& spring = MacMotion::spring();
    EXPECT_EQ(spring.progress(0), 0);
    EXPECT_EQ(spring.progress(-1), 0);
    const double settled = spring.settlingTime();
    EXPECT_GT(settled, 0.3);
    EXPECT_LT(settled, 0.8);
    double overshoot = 0;
    for (double t = settled; t < 3 * settled; t += 0.001)
        EXPECT_LT(std::abs(spring.progress(t) - 1), 1e-3) << t;
    for (double t = 0; t < settled; t += 0.001)
        overshoot = std::max(overshoot, spring.progress(t) - 1);
    EXPECT_GT(overshoot, 0) << "damped below 1, it passes its target once";
    EXPECT_LT(overshoot, 0.01);
    EXPECT_GT(std::abs(spring.progress(settled / 2) - 1), 1e-3) << "not settled long before";

    const MacSpringAnimation critical{0.42, 1, 0};
    for (double t = 0; t < 2; t += 0.001)
        EXPECT_LE(critical.progress(t), 1) << "critically damped, it never passes its target";
    EXPECT_LT(std::abs(critical.progress(critical.settlingTime()) - 1), 1e-3);
}
