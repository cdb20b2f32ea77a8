#pragma once

#include <QWidget>

class MacHubModel;
class MacPushToTalk;
class MacSoundSettingsModel;
class MacVoiceSettingsModel;

// The settings page: design, captions, talk shortcut, microphone, voices, background sound and open
// at login. Its content is not built yet. The hub and talk models are observed, never owned. The
// page makes and owns its voice settings model; it uses the sound model handed in, or makes and
// owns a default one when none is.
class MacSettingsPage final : public QWidget {
    Q_OBJECT

public:
    MacSettingsPage(MacHubModel* hub, MacPushToTalk* talk, bool showsVoices, bool showsDesign,
                    MacSoundSettingsModel* sound = nullptr, QWidget* parent = nullptr);

    MacHubModel* hub() const { return m_hub; }
    MacPushToTalk* talk() const { return m_talk; }
    // Whether the voices and design sections start expanded.
    bool showsVoices() const { return m_showsVoices; }
    bool showsDesign() const { return m_showsDesign; }
    MacVoiceSettingsModel* voiceSettings() const { return m_voiceSettings; }
    MacSoundSettingsModel* sound() const { return m_sound; }

private:
    MacHubModel* const m_hub;
    MacPushToTalk* const m_talk;
    const bool m_showsVoices;
    const bool m_showsDesign;
    MacVoiceSettingsModel* const m_voiceSettings;
    MacSoundSettingsModel* const m_sound;
};
