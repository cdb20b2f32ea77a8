#include "settings/MacSettingsPage.h"

#include "settings/MacSoundSettingsModel.h"
#include "support/WaitUntil.h"
#include "voices/MacDisclosureHeader.h"
#include "voices/MacVoiceSettingsModel.h"
#include "voices/MacVoiceSettingsSection.h"
#include "voices/VoiceSettingsFixture.h"

#include <QPointer>

using namespace Qt::StringLiterals;

#include <gtest/gtest.h>

TEST(MacSettingsPage, ownsItsVoiceSettingsAndADefaultSoundModel)
{
    QPointer<MacVoiceSettingsModel> voiceSettings;
    QPointer<MacSoundSettingsModel> sound;
    {
        MacSettingsPage page(nullptr, nullptr, true, false);
        voiceSettings = page.voiceSettings();
        sound = page.sound();
        ASSERT_TRUE(voiceSettings);
        ASSERT_TRUE(sound);
        EXPECT_EQ(voiceSettings->hub(), page.hub());
        EXPECT_TRUE(page.showsVoices());
        EXPECT_FALSE(page.showsDesign());
    }
    EXPECT_FALSE(voiceSettings);
    EXPECT_FALSE(sound);
}

TEST(MacSettingsPage, usesTheSoundModelHandedInWithoutOwningIt)
{
    MacSoundSettingsModel sound;
    {
        MacSettingsPage page(nullptr, nullptr, false, true, &sound);
        EXPECT_EQ(page.sound(), &sound);
        EXPECT_TRUE(page.showsDesign());
    }
    EXPECT_EQ(sound.parent(), nullptr);
}

namespace {

// A settings page over a hub model paired with the local test hub.
class MacSettingsPageHostTest : public VoiceSettingsFixture {
protected:
    MacSettingsPage& makePage(bool showsVoices)
    {
        page = std::make_unique<MacSettingsPage>(&startHub(), nullptr, showsVoices, false);
        page->resize(420, 700);
        return *page;
    }
    qsizetype agentLoads() const { return hub.requests("GET", u"/v1/machines/mac-1/catalog"_s).size(); }

    std::unique_ptr<MacSettingsPage> page;
};

}  // namespace

TEST_F(MacSettingsPageHostTest, hostsTheVoicesSectionWithFlagsOfItsOwn)
{
    for (const bool showsVoices : {true, false}) {
        SCOPED_TRACE(showsVoices);
        MacSettingsPage& made = makePage(showsVoices);
        ASSERT_TRUE(made.voicesSection());
        EXPECT_EQ(made.voicesOpen()->isOpen(), showsVoices);
        EXPECT_FALSE(made.agentsOpen()->isOpen());
        made.show();
        EXPECT_EQ(made.voicesSection()->content()->isVisible(), showsVoices);
        page.reset();
        model.reset();
    }
}

TEST_F(MacSettingsPageHostTest, loadsWhenShownAndWhenHiddenEndsTheCoolDown)
{
    MacSettingsPage& made = makePage(true);
    MacVoiceSettingsModel& settings = *made.voiceSettings();
    const qsizetype before = agentLoads();
    made.show();
    ASSERT_TRUE(waitUntil([&] { return agentLoads() == before + 1 && settings.originsLoaded().has_value(); }));
    EXPECT_TRUE(settings.settingsVisible());

    hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::error(409, u"settings_busy"_s, u"busy"_s));
    runTask(settings.commitLanguage(u"ja"_s));
    ASSERT_TRUE(settings.languageCoolingDown());
    made.hide();
    EXPECT_FALSE(settings.settingsVisible());
    EXPECT_FALSE(settings.languageCoolingDown());

    made.show();
    ASSERT_TRUE(waitUntil([&] { return agentLoads() == before + 2; })) << "each showing loads again";
}

TEST_F(MacSettingsPageHostTest, aChangedPairingResetsTheVoiceSettings)
{
    MacSettingsPage& made = makePage(true);
    made.show();
    MacVoiceSettingsModel& settings = *made.voiceSettings();
    ASSERT_TRUE(waitUntil([&] { return settings.originsLoaded().has_value(); }));
    settings.selectLanguage(u"ja"_s);
    ASSERT_TRUE(settings.languageEdit());
    runTask(model->forgetPairing(*model->pairing()));
    EXPECT_FALSE(model->pairing());
    EXPECT_FALSE(settings.languageEdit());
    EXPECT_FALSE(made.voicesSection()->isVisible()) << "no pairing, no Voices section";
}
