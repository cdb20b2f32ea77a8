#include "panelroot/MacFadeIn.h"

#include "support/WaitUntil.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(MacFadeIn, reducedMotionShowsThePageAtFullOpacityAtOnce)
{
    QWidget page;
    const auto* fade = new MacFadeIn(&page, true);
    page.show();
    EXPECT_DOUBLE_EQ(fade->opacity(), 1.0);
    EXPECT_EQ(page.graphicsEffect(), nullptr);
}

TEST(MacFadeIn, aNewPageFadesInOnceOverItsDuration)
{
    QWidget page;
    const auto* fade = new MacFadeIn(&page, false);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.0);
    EXPECT_FALSE(fade->shown());
    page.show();
    EXPECT_TRUE(fade->shown());
    EXPECT_LT(fade->opacity(), 1.0);
    // The fade takes 0.28 s; once over, the page draws without an effect.
    ASSERT_TRUE(waitUntil([&] { return page.graphicsEffect() == nullptr; }));
    EXPECT_DOUBLE_EQ(fade->opacity(), 1.0);
    // Shown again later, it does not fade a second time.
    page.hide();
    page.show();
    EXPECT_EQ(page.graphicsEffect(), nullptr);
}

}  // namespace
