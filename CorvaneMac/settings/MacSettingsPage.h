#pragma once

#include "platform/AsyncTask.h"

#include <QWidget>

class MacDisclosureFlag;
class MacHubModel;
class MacPushToTalk;
class MacSoundSettingsModel;
class MacVoiceSettingsModel;
class MacVoiceSettingsSection;

// The settings page: design, captions, talk shortcut, microphone, voices, background sound and open
// at login. So far it shows the Voices section. The hub and talk models are observed, never owned.
// The page makes and owns its voice settings model and the Voices section's two disclosure flags;
// it uses the sound model handed in, or makes and owns a default one when none is. While shown it
// loads the voice settings and marks them visible; hidden, it marks them hidden, stops a voice
// preview and ends the language's cool-down; a new pairing resets them.
class MacSettingsPage final : public QWidget {
    Q_OBJECT

public:
    MacSettingsPage(MacHubModel* hub, MacPushToTalk* talk, bool showsVoices, bool showsDesign,
                    MacSoundSettingsModel* sound = nullptr, QWidget* parent = nullptr);
    ~MacSettingsPage() override;

    MacHubModel* hub() const { return m_hub; }
    MacPushToTalk* talk() const { return m_talk; }
    // Whether the voices and design sections start expanded.
    bool showsVoices() const { return m_showsVoices; }
    bool showsDesign() const { return m_showsDesign; }
    MacVoiceSettingsModel* voiceSettings() const { return m_voiceSettings; }
    MacSoundSettingsModel* sound() const { return m_sound; }
    // The Voices section's flags: its disclosure, and its Agents disclosure (closed at first).
    MacDisclosureFlag* voicesOpen() const { return m_voicesOpen; }
    MacDisclosureFlag* agentsOpen() const { return m_agentsOpen; }
    // None without a hub model.
    MacVoiceSettingsSection* voicesSection() const { return m_voicesSection; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    MacHubModel* const m_hub;
    MacPushToTalk* const m_talk;
    const bool m_showsVoices;
    const bool m_showsDesign;
    MacVoiceSettingsModel* const m_voiceSettings;
    MacSoundSettingsModel* const m_sound;
    MacDisclosureFlag* const m_voicesOpen;
    MacDisclosureFlag* const m_agentsOpen;
    MacVoiceSettingsSection* m_voicesSection = nullptr;
    AsyncTask m_load;
};
