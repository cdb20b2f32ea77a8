#include "platform/Logging.h"
#include "platform/StringTable.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Logging, loggableUrlDropsQueryFragmentAndUserInfo)
{
    const QUrl url(u"https://user:secret@hub.example:8443/v1/events?token=abc#frag"_s);
    EXPECT_EQ(loggableUrl(url), u"https://hub.example:8443/v1/events"_s);
}

TEST(Logging, categoriesUseTheBundlePrefix)
{
    EXPECT_STREQ(lcClient().categoryName(), "com.cvqk93.corvane.mac.client");
    EXPECT_STREQ(lcDesktopBootstrap().categoryName(), "com.cvqk93.corvane.mac.DesktopBootstrap");
}

TEST(StringTable, untranslatedTextIsTheEnglishDefault)
{
    EXPECT_EQ(localized("Nothing was sent.", "MacTalkDelivery"), u"Nothing was sent."_s);
    EXPECT_EQ(localized("Quit Corvane"), u"Quit Corvane"_s);
}
