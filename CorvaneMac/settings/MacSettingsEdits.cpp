/*
 * Keeps the login and automatic-updates edits as two optionals and leaves voice and sound edits to
 * their models. The changed signal covers the two optionals alone, so whoever needs the full
 * answer of hasUnsavedEdits also has to follow the models' own signals.
 */
#include "settings/MacSettingsEdits.h"

#include "live/MacHubModel.h"
#include "sound/MacSoundSettingsModel.h"
#include "voices/MacVoiceSettingsModel.h"

namespace {

// Comparing the optionals keeps none apart from false: staging false over none is a change,
// staging it twice is not.
bool replace(std::optional<bool>& field, std::optional<bool> edit)
{
    if (field == edit)
        return false;
    field = edit;
    return true;
}

}  // namespace

MacSettingsEdits::MacSettingsEdits(MacHubModel* hub, MacSoundSettingsModel* sound, QObject* parent)
    : QObject(parent)
    , m_voiceSettings(new MacVoiceSettingsModel(hub, MacVoiceSettingsModel::standardServices(), this))
    , m_sound(sound ? sound : new MacSoundSettingsModel({}, this))
{
    // Edits made for another pairing go, also while a page is pushed on top of settings.
    if (hub)
        connect(hub, &MacHubModel::pairingChanged, m_voiceSettings, &MacVoiceSettingsModel::resetForPairing);
}

void MacSettingsEdits::setLoginEdit(std::optional<bool> edit)
{
    if (replace(m_loginEdit, edit))
        Q_EMIT changed();
}

void MacSettingsEdits::setUpdateAutoEdit(std::optional<bool> edit)
{
    if (replace(m_updateAutoEdit, edit))
        Q_EMIT changed();
}

bool MacSettingsEdits::hasUnsavedEdits() const
{
    return m_loginEdit || m_updateAutoEdit || hasVoiceChanges() || m_sound->isDirty();
}

bool MacSettingsEdits::hasVoiceChanges() const
{
    // Without a hub model there is nothing to change.
    return m_voiceSettings->hub() && m_voiceSettings->hasUnsavedChanges();
}

void MacSettingsEdits::discard()
{
    m_voiceSettings->stopPreview();
    m_voiceSettings->discardEdits();
    m_sound->discardDraft();
    m_sound->setVisible(false);
    // Through the setters, so listeners hear of a dropped edit and nothing is emitted where none
    // was staged.
    setLoginEdit(std::nullopt);
    setUpdateAutoEdit(std::nullopt);
}
