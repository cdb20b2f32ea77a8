// Every control of the home, playback and health pages, and of the speaker picker, is one a screen
// reader can name: its visible text, or the label an icon-only control carries.
#include "HomeFixture.h"

#include "home/MacHealthPage.h"
#include "home/MacPlaybackPage.h"
#include "support/AccessibilityAudit.h"

#include <QAbstractButton>

namespace {

class HomeAccessibilityTest : public HomeFixture {};

TEST_F(HomeAccessibilityTest, everyControlOfTheHomePageAndItsSpeakerPickerHasANameAndRole)
{
    MacHomePage& home = showPage();
    settlePage();
    EXPECT_TRUE(everyControlNamed(&host));
    auto* fold = home.findChild<QAbstractButton*>(u"speaker-fold"_s);
    ASSERT_TRUE(fold);
    fold->click();
    settlePage();
    ASSERT_TRUE(panel.speakerPickerOpen());
    EXPECT_TRUE(everyControlNamed(&host));
}

TEST_F(HomeAccessibilityTest, everyControlOfThePlaybackAndHealthPagesHasANameAndRole)
{
    MacHubModel& hubModel = paired();
    for (QWidget* page : std::initializer_list<QWidget*>{new MacPlaybackPage(&hubModel), new MacHealthPage(&hubModel)}) {
        SCOPED_TRACE(page->metaObject()->className());
        host.layout()->addWidget(page);
        host.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(everyControlNamed(&host));
        delete page;
    }
}

}  // namespace
