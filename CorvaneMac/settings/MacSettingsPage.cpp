#include "settings/MacSettingsPage.h"

#include "settings/MacSoundSettingsModel.h"
#include "shell/MacEmptyPageTitle.h"
#include "voices/MacVoiceSettingsModel.h"

MacSettingsPage::MacSettingsPage(MacHubModel* hub, MacPushToTalk* talk, bool showsVoices, bool showsDesign,
                                 MacSoundSettingsModel* sound, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_talk(talk)
    , m_showsVoices(showsVoices)
    , m_showsDesign(showsDesign)
    , m_voiceSettings(new MacVoiceSettingsModel(hub, MacVoiceSettingsModel::standardServices(), this))
    , m_sound(sound ? sound : new MacSoundSettingsModel(this))
{
    new MacEmptyPageTitle(this);
}
