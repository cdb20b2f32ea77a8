#include "settings/MacSettingsPage.h"

#include "settings/MacSoundSettingsModel.h"
#include "voices/MacVoiceSettingsModel.h"

#include <QPointer>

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
