#include "home/MacHomePage.h"

#include "speaker/MacCaptionModel.h"

#include <QPointer>

#include <gtest/gtest.h>

TEST(MacHomePage, ownsAFreshCaptionModel)
{
    QPointer<MacCaptionModel> captions;
    {
        MacHomePage page(nullptr, nullptr, nullptr, nullptr);
        MacHomePage other(nullptr, nullptr, nullptr, nullptr);
        captions = page.captions();
        ASSERT_TRUE(captions);
        EXPECT_NE(other.captions(), page.captions());
    }
    EXPECT_FALSE(captions);
}
