#pragma once

#include "platform/AsyncTask.h"
#include "shell/MacPanelFocusFollower.h"
#include "voices/MacVoiceSettingsModel.h"

#include <QWidget>

#include <optional>

class MacButton;
class MacConnectionRows;
class MacDisclosureFlag;
class MacHubModel;
class MacPageNotice;
class MacPushToTalk;
class MacSoundSettingsModel;
class MacTalkKeyRows;
class MacUpdateSection;
class QVBoxLayout;
class UpdateAvailability;
class MacVoiceSettingsSection;
class QScrollArea;

// The settings page: design, captions, talk shortcut, microphone, voices, background sound, open
// at login and updates. So far it shows the Voices and Talk key sections, and About with the update
// block once the window provides the update checker. The hub and talk models are observed,
// never owned.
// The page makes and owns its voice settings model and the Voices section's two disclosure flags;
// it uses the sound model handed in, or makes and owns a default one when none is. While shown it
// loads the voice settings and marks them visible; hidden, it marks them hidden, stops a voice
// preview and ends the language's cool-down; a new pairing resets them.
//
// Below the scrolling sections stands the notice of the voice settings' latest issue, with an
// action that leads to its remedy: replacing a pairing the hub refused, or the setting concerned.
// Each new issue version is a new notice, so that it is announced again. The page follows the
// panel's focus requests for the voice settings' rows: it scrolls the row into view and focuses
// its first control.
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
    // None without a talk model.
    MacTalkKeyRows* talkKeyRows() const { return m_talkKeyRows; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The About section's update block; none until the window provides an update checker.
    MacUpdateSection* updateSection() const { return m_updateSection; }

    // The staged automatic-update choice; none when nothing is staged.
    const std::optional<bool>& updateAutoEdit() const { return m_updateAutoEdit; }
    // Save's step for it: the checker publishes the staged choice and stores it in its defaults;
    // without a checker the choice is dropped. Either way nothing stays staged.
    void applyAutomaticUpdatesEdit();
    // The connection section's rows; none without a hub model.
    MacConnectionRows* connectionRows() const { return m_connectionRows; }
    // The connection section's entries to phone pairing and to pairing; none without a hub model.
    MacButton* pairPhoneButton() const;
    MacButton* pairButton() const;
    // The page's failure line; none when nothing failed.
    const std::optional<QString>& issue() const { return m_issue; }

    // Opens the voice list (and for an agent's voice the agent list), then asks the panel to focus
    // the field's row.
    void showSetting(const MacVoiceSettingsModel::Field& field);
    // The panel's focus identifier of the field's row: "default-voice", "agent-voices",
    // "speech-language" or "long-replies".
    static QString rowIdentifier(const MacVoiceSettingsModel::Field& field);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the voice issue notice offers; replacing the pairing comes before the field.
    struct VoiceIssueAction {
        bool replacePairing = false;
        std::optional<MacVoiceSettingsModel::Field> field;

        bool operator==(const VoiceIssueAction&) const = default;
    };

    QWidget* buildScrollArea();
    void addAboutSection(UpdateAvailability* updates);
    QWidget* buildBottomBlock();
    void refreshVoiceIssue();
    VoiceIssueAction voiceIssueAction() const;
    void refreshVoiceIssueActions();
    void openPairing();
    void focusVoiceField(const MacVoiceSettingsModel::Field& field);
    void followFocusRequest();

    MacHubModel* const m_hub;
    MacPushToTalk* const m_talk;
    const bool m_showsVoices;
    const bool m_showsDesign;
    MacVoiceSettingsModel* const m_voiceSettings;
    MacSoundSettingsModel* const m_sound;
    MacDisclosureFlag* const m_voicesOpen;
    MacDisclosureFlag* const m_agentsOpen;
    MacVoiceSettingsSection* m_voicesSection = nullptr;
    MacTalkKeyRows* m_talkKeyRows = nullptr;
    MacConnectionRows* m_connectionRows = nullptr;
    std::optional<QString> m_issue;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_sections = nullptr;
    MacUpdateSection* m_updateSection = nullptr;
    std::optional<bool> m_updateAutoEdit;
    QWidget* m_bottom = nullptr;
    MacPageNotice* m_voiceIssue = nullptr;
    qint64 m_voiceIssueVersion = 0;
    // The notice's action buttons live here, so that a changed action keeps the notice.
    QWidget* m_voiceIssueActions = nullptr;
    std::optional<VoiceIssueAction> m_shownAction;
    MacPanelFocusFollower m_focus;
    AsyncTask m_load;
};
