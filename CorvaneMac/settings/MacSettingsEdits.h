#pragma once

#include <QObject>

#include <optional>

class MacHubModel;
class MacSoundSettingsModel;
class MacVoiceSettingsModel;

// Everything the settings page stages until Save: Open at login, automatic updates, the hub's voice
// settings and the background sound mix. It lives outside the page, so that a page pushed on top of
// settings (phone pairing, say) and closed again leaves every edit staged; its owner discards it
// once settings leaves the panel's stack. None means nothing is staged.
class MacSettingsEdits final : public QObject {
    Q_OBJECT

public:
    // Voice settings of its own for `hub`; the sound model handed in, or one of its own when none is.
    explicit MacSettingsEdits(MacHubModel* hub, MacSoundSettingsModel* sound = nullptr, QObject* parent = nullptr);

    const std::optional<bool>& loginEdit() const { return m_loginEdit; }
    void setLoginEdit(std::optional<bool> edit);
    const std::optional<bool>& updateAutoEdit() const { return m_updateAutoEdit; }
    void setUpdateAutoEdit(std::optional<bool> edit);
    MacVoiceSettingsModel* voiceSettings() const { return m_voiceSettings; }
    MacSoundSettingsModel* sound() const { return m_sound; }

    // Login, automatic updates, voice changes, the sound draft; in that order.
    bool hasUnsavedEdits() const;
    bool hasVoiceChanges() const;
    // Drops every staged edit and stops the previews; the sound draft file goes too.
    void discard();

Q_SIGNALS:
    // The login or the automatic-updates edit changed.
    void changed();

private:
    std::optional<bool> m_loginEdit;
    std::optional<bool> m_updateAutoEdit;
    MacVoiceSettingsModel* const m_voiceSettings;
    MacSoundSettingsModel* const m_sound;
};
