// Renders the settings page with its voice issue notice, light and dark, at UI scale 1 and 1.35,
// on solid and glass surfaces, into the build folder (renders/settings) for a reviewer to look at.

#include "SettingsPageFixture.h"

#include "threadlist/ThreadViewLooks.h"

using namespace Qt::StringLiterals;

namespace {

using SettingsPageRenderTest = SettingsPageFixture;

}  // namespace

TEST_F(SettingsPageRenderTest, rendersTheVoiceIssueNotice)
{
    MacEnvironment::write<MacLowResourceKey>(&host, true);  // the progress glyph holds still
    host.setFixedSize(400, 420);
    showPage(true);
    commitLanguageRefusedWith(u"language_not_installed"_s);
    ASSERT_TRUE(notice());
    ThreadViewLooks::renderEveryLook(host, u"settings"_s, u"voice-issue"_s, MacPalette::surface);

    // A long message wraps beside its action.
    settings->setIssue(u"The hub refused this setting. Review your selection and try again, or pair this Mac "
                       "again if the hub keeps refusing it."_s,
                       MacVoiceSettingsModel::Field::defaultVoice(), false);
    ThreadViewLooks::renderEveryLook(host, u"settings"_s, u"voice-issue-long"_s, MacPalette::surface);
}
