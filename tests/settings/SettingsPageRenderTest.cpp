// Renders the settings page with its voice issue notice, and its Talk key section, light and dark, at UI scale 1 and 1.35,
// on solid and glass surfaces, into the build folder (renders/settings) for a reviewer to look at.

#include "SettingsPageFixture.h"

#include "platform/UserDefaults.h"
#include "settings/MacSettingsSection.h"
#include "settings/MacTalkKeyRows.h"
#include "support/FakeHotKeyGrabber.h"
#include "support/FakeModifierKeyMonitor.h"
#include "support/ManualClock.h"
#include "talk/MacPushToTalk.h"
#include "threadlist/ThreadViewLooks.h"

#include <QTemporaryDir>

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

// Control-Option-Space chosen while another program holds it: the reason and Register shortcut.
TEST(SettingsTalkKeyRenderTest, rendersTheTalkKeySectionWithAKeyAnotherProgramHolds)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(u"defaults.ini"_s));
    ManualClock clock;
    MacPushToTalk talk(defaults, clock, clock);
    MacTalkHooks hooks;
    hooks.makeHotKeyGrabber = [] {
        auto grabber = std::make_unique<FakeHotKeyGrabber>();
        grabber->refuses = true;
        return grabber;
    };
    hooks.makeModifierKeyMonitor = [] { return std::make_unique<FakeModifierKeyMonitor>(); };
    talk.install(std::move(hooks));
    talk.attach([] { return std::shared_ptr<MacTalkHub>(); }, [] {});
    talk.setShortcutKey(MacTalkShortcutKey::controlOptionSpace);

    QWidget host;
    MacEnvironment::write<MacLowResourceKey>(&host, true);  // the switch's knob holds still
    host.setFixedSize(480, 330);  // the panel's width at UI scale 1.35
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(new MacSettingsSection(u"Talk key"_s, new MacTalkKeyRows(&talk)));
    layout->addStretch(1);
    host.show();
    ThreadViewLooks::renderEveryLook(host, u"settings"_s, u"talk-key"_s, MacPalette::surface);
}

// The page's failure line at the end of the sections, and the footer with "Saved", Done and Save.
TEST_F(SettingsPageRenderTest, rendersTheIssueLineAndTheFooterWithItsBadge)
{
    MacEnvironment::write<MacLowResourceKey>(&host, true);
    host.setFixedSize(400, 520);
    MacSettingsPage& shown = showPage();
    shown.save(std::nullopt);
    ASSERT_TRUE(shown.savedConfirmation());
    shown.setIssue(u"Couldn’t change whether Corvane opens at login."_s);
    shown.scrollArea()->ensureWidgetVisible(shown.findChild<QWidget*>(u"settings-issue"_s));
    ThreadViewLooks::renderEveryLook(host, u"settings"_s, u"issue-and-footer"_s, MacPalette::surface);
}
