// The panel root keeps the settings page's staged edits while a page is pushed on top of settings.

#include "panelroot/MacPanelRoot.h"

#include "attention/MacAttentionModel.h"
#include "design/MacAppearancePreferences.h"
#include "design/MacApplicationAppearance.h"
#include "design/MacButton.h"
#include "settings/MacSettingsFooter.h"
#include "settings/MacSettingsPage.h"
#include "sound/MacSoundSettingsModel.h"
#include "speaker/MacGlowVisualModel.h"
#include "support/FakeAppearanceSource.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"
#include "talk/MacPushToTalk.h"
#include "threads/MacThreadsModel.h"
#include "voices/VoiceSettingsFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A shown panel root over a hub model paired with the local test hub, with a sound model over a
// temporary speaker folder as the application hands it in.
class RootSettingsTest : public VoiceSettingsFixture {
protected:
    RootSettingsTest()
    {
        MacSoundSettingsModel::Seams seams;
        seams.clock = &soundClock;
        seams.sleeper = &soundClock;
        // Captures the fixture and opens the store only when the model calls it. Both folders are
        // declared ahead of the model, so they outlive it.
        seams.locate = [this] { return MacSoundStore::open(speaker.path(), speakerHome.path()); };
        sound = std::make_unique<MacSoundSettingsModel>(std::move(seams));
    }
    // The root holds on to the models around it, so it goes first, while all of them still exist.
    ~RootSettingsTest() override { root.reset(); }

    // The hub has to be started first, because the thread and attention models are built on it.
    // The root gets plain references and a raw sound pointer, so the fixture keeps ownership of
    // everything it passes in.
    void show()
    {
        MacHubModel& hubModel = startHub();
        threads = std::make_unique<MacThreadsModel>(hubModel);
        attention = std::make_unique<MacAttentionModel>(hubModel, clock);
        MacPanelRoot::Options options;
        options.settingsSound = sound.get();
        root = std::make_unique<MacPanelRoot>(MacPanelRoot::Models{hubModel, talk, panel, *threads, *attention},
                                              MacPanelRoot::Services{appearance, system, clock, clock}, glow,
                                              std::move(options));
        root->resize(408, 560);
        root->show();
        // The panel state keeps its own visible flag, apart from the widget's show().
        panel.setVisible(true);
    }

    // Null when the page in front is of another class, which the tests use to tell that settings
    // is not built.
    MacSettingsPage* settingsPage() const { return qobject_cast<MacSettingsPage*>(root->page()); }
    // Waits until the voice settings have loaded their origins, so that a test stages its edits on
    // loaded settings. The reference holds only while this page stays in front.
    MacSettingsPage& openSettings()
    {
        panel.push(MacPanelPage::settings);
        MacSettingsPage* page = settingsPage();
        EXPECT_TRUE(page);
        EXPECT_TRUE(waitUntil([&] { return page->voiceSettings()->originsLoaded().has_value(); }));
        return *page;
    }
    bool exists(const QString& name) const { return QFile::exists(speaker.filePath(name)); }

    QTemporaryDir speaker;
    QTemporaryDir speakerHome;
    ManualClock soundClock;
    std::unique_ptr<MacSoundSettingsModel> sound;
    FakeAppearanceSource source{SystemAppearance{ColourScheme::dark}};
    MacApplicationAppearance system{source};
    MacAppearancePreferences appearance{defaults};
    MacPushToTalk talk{defaults, clock, clock};
    MacPanelState panel{MacPanelPage::home, clock, clock};
    std::unique_ptr<MacThreadsModel> threads;
    std::unique_ptr<MacAttentionModel> attention;
    MacGlowVisualModel glow;
    std::unique_ptr<MacPanelRoot> root;
};

}  // namespace

// Stages one edit on the page's voice settings and one in the sound model, so both kinds of
// storage are followed through the push, the return and the save.
TEST_F(RootSettingsTest, editsStagedInSettingsOutliveAPagePushedOnTopAndSaveWritesThem)
{
    show();
    MacSettingsPage& first = openSettings();
    first.voiceSettings()->selectLanguage(u"ja"_s);
    sound->setBackgroundLevel(35);
    ASSERT_TRUE(first.hasUnsavedEdits());
    ASSERT_TRUE(exists(u"sound-mix.draft.json"_s));

    // The page behind "first" is left here, so the code below asks the root for the settings page
    // again instead of using the old reference.
    QTest::mouseClick(first.pairPhoneButton(), Qt::LeftButton);
    ASSERT_EQ(panel.page(), MacPanelPage::pairPhone);
    EXPECT_FALSE(settingsPage()) << "only the current page is built";
    EXPECT_FALSE(exists(u"sound-mix.draft.json"_s)) << "settings is not in front";

    panel.goBack();
    MacSettingsPage* back = settingsPage();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->voiceSettings()->languageEdit(), u"ja"_s);
    EXPECT_TRUE(sound->isDirty());
    // The draft is awaited here, while its removal above is checked as soon as the click returns.
    EXPECT_TRUE(waitUntil([&] { return exists(u"sound-mix.draft.json"_s); }));
    EXPECT_EQ(back->footer()->closeButton()->text(), u"Cancel"_s);

    back->requestSave();
    // Waits for both ends: the hub has the new language and the page has finished saving, so the
    // checks below see the settled state.
    EXPECT_TRUE(waitUntil([&] { return hubSide.language == u"ja"_s && !back->voiceSettings()->saving(); }));
    EXPECT_TRUE(exists(u"sound-mix.json"_s));
    EXPECT_FALSE(back->hasUnsavedEdits());
}

// The counterpart of the test above: here settings is popped instead of covered, so the language
// edit, the sound edit and the draft file must all be gone, also when settings is opened a second
// time.
TEST_F(RootSettingsTest, leavingSettingsDiscardsTheEdits)
{
    show();
    MacSettingsPage& page = openSettings();
    page.voiceSettings()->selectLanguage(u"ja"_s);
    sound->setBackgroundLevel(35);
    panel.goBack();
    EXPECT_EQ(panel.page(), MacPanelPage::home);
    EXPECT_FALSE(sound->isDirty());
    EXPECT_FALSE(exists(u"sound-mix.draft.json"_s));

    MacSettingsPage& again = openSettings();
    EXPECT_FALSE(again.hasUnsavedEdits());
    EXPECT_FALSE(again.voiceSettings()->languageEdit());
}
