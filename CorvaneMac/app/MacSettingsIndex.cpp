/*
 * Gathers the settings keys that other classes declare into one list and hands it out by
 * reference. The keys stay defined beside their owners; only the collection lives here, grouped by
 * the part of the application that uses them.
 */
#include "app/MacSettingsIndex.h"

#include "design/MacAppearancePreferences.h"
#include "hub/MacPairingPersistence.h"
#include "live/MacHubModel.h"
#include "shell/MacStripPrefs.h"
#include "speech/MacOnDeviceRecognition.h"
#include "speech/MacVoiceInputPrefs.h"
#include "strip/MacFloatingPrefs.h"
#include "talk/MacPushToTalk.h"
#include "update/UpdateAvailability.h"

// The reference points to a static object, so callers may keep it until the program ends, and
// nobody can change the list through it.
const QList<SettingsKey>& settingsIndex()
{
    using Appearance = MacAppearancePreferences;
    using VoiceInput = MacVoiceInputPrefs;
    // The list is built by the first call and not at program start, and the language makes sure
    // that happens once even when several threads call together. A key missing here still works
    // for its owner; it is merely absent from whatever walks this list.
    static const QList<SettingsKey> index{
        // The hub and its live state.
        MacPairingPersistence::LegacyBaseURLKey,
        MacHubModel::VoiceNameKey,
        MacHubModel::SpeakerKey,
        MacHubModel::RetiredVoiceNameKey,
        // Talk and speech.
        MacPushToTalk::ShortcutEnabledKey,
        MacPushToTalk::ShortcutKeyKey,
        VoiceInput::EngineKey,
        VoiceInput::WhisperModelKey,
        VoiceInput::ModelDownloadBaseURLKey,
        VoiceInput::CooldownKey,
        VoiceInput::SilenceKey,
        VoiceInput::SendEarconKey,
        VoiceInput::HandsFreeVADKey,
        MacOnDeviceRecognition::ConsentKey,
        // Updates.
        UpdateAvailability::LastCheckKey,
        UpdateAvailability::AutomaticKey,
        UpdateAvailability::LaterKey,
        // Appearance.
        Appearance::AppearanceKey,
        Appearance::GlassThemeKey,
        Appearance::PanelLayoutKey,
        Appearance::ExpandedLayoutKey,
        Appearance::BackdropOpacityKey,
        Appearance::ThemeColourKey,
        Appearance::FaceHintDoneKey,
        Appearance::UIScaleKey,
        Appearance::AccentColoursKey,
        Appearance::ShowPortraitKey,
        Appearance::GreyscaleFaceKey,
        Appearance::HairGlowOnSpeakKey,
        Appearance::ShowCaptionsKey,
        Appearance::SpeakersFoldedKey,
        Appearance::LowResourceKey,
        // The panel's and the strip's windows.
        MacStripPrefs::WindowSizeKey,
        MacStripPrefs::WindowTopLeftKey,
        MacStripPrefs::WindowPinnedKey,
        MacStripPrefs::StripTopLeftKey,
        MacStripPrefs::StripCollapsedKey,
        // The floating panel.
        MacFloatingPrefs::ShownKey,
        MacFloatingPrefs::PinnedKey,
        MacFloatingPrefs::SizeKey,
        MacFloatingPrefs::TopLeftKey,
    };
    return index;
}
