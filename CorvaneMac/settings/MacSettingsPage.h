#pragma once

#include "platform/AsyncTask.h"
#include "platform/CancelToken.h"
#include "shell/MacPanelFocusFollower.h"
#include "sound/MacSoundSettingsModel.h"
#include "voices/MacSummaryDraft.h"
#include "voices/MacVoiceSettingsModel.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class AutostartEntry;
class MacAppearancePreferences;
class MacButton;
class MacConnectionRows;
class MacDesignSection;
class MacDisclosureFlag;
class MacHubModel;
class MacPageNotice;
class MacPanelState;
class MacPushToTalk;
class MacSettingsEdits;
class MacSettingsFooter;
class MacSoundSettingsSection;
class MacSwitch;
class MacTalkKeyRows;
class MacUpdateSection;
class MacVoiceSettingsSection;
class QScrollArea;
class QVBoxLayout;
class Sleeper;
class UpdateAvailability;

// What the Open at login rows give the page; left empty, nothing is registered and Save applies no
// login edit.
struct MacSettingsLoginHooks {
    // Registers (true) or unregisters the login item; the failure's text for the page's issue line,
    // none when it worked.
    std::function<std::optional<QString>(bool open)> apply;
    // Reads the login item's status again.
    std::function<void()> refreshStatus;
};

// The settings page: design, captions, voices, background sound, talk key, microphone, start with
// the computer, connection and About, in that order, over a footer with Cancel or Done and Save.
// The hub and talk models are observed, never owned. The staged edits (login, automatic updates,
// voice settings, sound mix) live in a MacSettingsEdits: the panel root's, which outlives a page
// pushed on top, or one the page makes and owns when none is handed in.
//
// The page is active while the panel is visible, shows settings and has no sheet up. Active, it
// loads the voice settings and offers the sound draft to the tap helper; inactive, previews stop
// and the draft file goes while the edits stay. Save applies the login edit, the automatic-updates
// choice, the sound mix and the voice settings in that order, asking consent first before Long
// replies go to the cloud, and a clean Save shows "Saved" for 2.2 s.
//
// Below the sections stands the notice of the voice settings' latest issue, with an action that
// leads to its remedy. The page follows the panel's focus requests for the voice rows and the
// connection buttons.
class MacSettingsPage final : public QWidget {
    Q_OBJECT

public:
    // The sections in page order. Each has a place in the page's column from the start; a section
    // built elsewhere is put there with placeSection.
    enum class Section { design, captions, voices, sound, talkKey, microphone, login, connection, about };
    static constexpr std::size_t SectionCount = 9;

    // What restarts the voice settings load whenever any of it changes.
    struct Load {
        std::optional<Pairing> pairing;
        bool visible = false;
        bool reachable = false;
        std::optional<QString> origin;
        std::optional<bool> writeGrant;

        bool operator==(const Load& other) const;
    };

    // How long "Saved" stays.
    static constexpr double SavedBadgeSeconds = 2.2;

    // `edits` none: the page makes its own, discarded when the page goes. `sleeper` none: a timer.
    MacSettingsPage(MacHubModel* hub, MacPushToTalk* talk, bool showsVoices, bool showsDesign,
                    MacSettingsEdits* edits = nullptr, Sleeper* sleeper = nullptr, QWidget* parent = nullptr);
    ~MacSettingsPage() override;

    MacHubModel* hub() const { return m_hub; }
    MacPushToTalk* talk() const { return m_talk; }
    // Whether the voices and design sections start expanded.
    bool showsVoices() const { return m_showsVoices; }
    bool showsDesign() const { return m_showsDesign; }
    MacSettingsEdits* edits() const { return m_edits; }
    MacVoiceSettingsModel* voiceSettings() const;
    MacSoundSettingsModel* sound() const;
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
    MacSettingsFooter* footer() const { return m_footer; }

    // The section's place: an empty, hidden holder until a section stands in it.
    QWidget* sectionSlot(Section section) const { return m_slots[static_cast<std::size_t>(section)]; }
    // Puts `content` in the section's place, in place of what stood there, and shows it.
    void placeSection(Section section, QWidget* content);

    void installLogin(MacSettingsLoginHooks hooks);

    // The panel is visible, shows settings and no sheet is up.
    bool isActive() const;
    Load currentLoad() const;
    bool hasUnsavedEdits() const;
    bool savedConfirmation() const { return m_savedConfirmation; }
    const std::optional<QString>& issue() const { return m_issue; }
    void setIssue(const std::optional<QString>& issue);
    void dismissIssue() { setIssue(std::nullopt); }

    // The staged automatic-update choice; none when nothing is staged.
    const std::optional<bool>& updateAutoEdit() const;
    // Save's step for it: the checker publishes the staged choice and stores it in its defaults;
    // without a checker the choice is dropped. Either way nothing stays staged.
    void applyAutomaticUpdatesEdit();
    // The connection section's rows; none without a hub model.
    MacConnectionRows* connectionRows() const { return m_connectionRows; }
    // The connection section's entries to phone pairing and to pairing; none without a hub model.
    MacButton* pairPhoneButton() const;
    MacButton* pairButton() const;

    // The Save button: asks consent first when Long replies would go to the cloud.
    void requestSave();
    void commitSummaryConsent(const MacSummaryDraft& consented);
    void save(const std::optional<MacSummaryDraft>& consented);
    // Cancel or Done: drops every edit and goes back.
    void cancel();
    // The default voice's sample, for the sound model's preview: none while there is nothing to
    // fetch; a failure of the hub call is thrown unchanged.
    static QCoro::Task<std::optional<MacFetchedVoice>> fetchVoiceSample(QPointer<MacHubModel> hub, CancelToken token);

    // The consent sheet's target: the origin made safe to show, cut to 256 characters.
    static QString consentTarget(const QString& origin);

    // Opens the voice list (and for an agent's voice the agent list), then asks the panel to focus
    // the field's row.
    void showSetting(const MacVoiceSettingsModel::Field& field);
    // The panel's focus identifier of the field's row: "default-voice", "agent-voices",
    // "speech-language" or "long-replies".
    static QString rowIdentifier(const MacVoiceSettingsModel::Field& field);

Q_SIGNALS:
    void issueChanged();
    void savedConfirmationChanged(bool shown);

private:
    // What the voice issue notice offers; replacing the pairing comes before the field.
    struct VoiceIssueAction {
        bool replacePairing = false;
        std::optional<MacVoiceSettingsModel::Field> field;

        bool operator==(const VoiceIssueAction&) const = default;
    };

    QWidget* buildScrollArea();
    void buildSections(QVBoxLayout* column);
    QWidget* buildCaptionsSwitch();
    void addAboutSection(UpdateAvailability* updates);
    void addSoundSection();
    void addLoginSection();
    void addDesignSection(MacAppearancePreferences* appearance);
    QWidget* buildIssueLine();
    QWidget* buildBottomBlock();
    void refreshVoiceIssue();
    VoiceIssueAction voiceIssueAction() const;
    void refreshVoiceIssueActions();
    void openPairing();
    void focusVoiceField(const MacVoiceSettingsModel::Field& field);
    void followFocusRequest();
    void refreshFooter();

    // Reactions.
    void attachPanel(MacPanelState* panel);
    void refreshActive();
    void refreshLoad();
    void restartVoiceprint();
    void visibilityChanged(bool active);
    void sheetChanged();
    void reachabilityChanged(bool reachable);
    void writeGrantChanged();
    void refreshLoginStatus();
    void pageDisappeared();

    void confirmSaved();
    void setSavedConfirmation(bool shown);
    static QCoro::Task<> saveVoices(QPointer<MacSettingsPage> page, QPointer<MacVoiceSettingsModel> settings,
                                    std::optional<MacSummaryDraft> consented, CancelToken token);
    static QCoro::Task<> clearSavedBadge(QPointer<MacSettingsPage> page, Sleeper* sleeper, CancelToken token);

    MacHubModel* const m_hub;
    MacPushToTalk* const m_talk;
    const bool m_showsVoices;
    const bool m_showsDesign;
    MacSettingsEdits* const m_edits;
    const bool m_ownsEdits;
    std::unique_ptr<Sleeper> m_ownSleeper;
    Sleeper* const m_sleeper;
    MacDisclosureFlag* const m_voicesOpen;
    MacDisclosureFlag* const m_agentsOpen;
    MacSettingsLoginHooks m_login;
    std::array<QWidget*, SectionCount> m_slots{};
    MacVoiceSettingsSection* m_voicesSection = nullptr;
    MacTalkKeyRows* m_talkKeyRows = nullptr;
    MacConnectionRows* m_connectionRows = nullptr;
    MacSoundSettingsSection* m_soundSection = nullptr;
    MacDesignSection* m_designSection = nullptr;
    std::unique_ptr<AutostartEntry> m_autostart;
    MacSwitch* m_captions = nullptr;
    QScrollArea* m_scroll = nullptr;
    MacUpdateSection* m_updateSection = nullptr;
    QWidget* m_issueLine = nullptr;
    MacPageNotice* m_issueNotice = nullptr;
    QWidget* m_bottom = nullptr;
    QWidget* m_voiceIssueHolder = nullptr;
    MacPageNotice* m_voiceIssue = nullptr;
    qint64 m_voiceIssueVersion = 0;
    // The notice's action buttons live here, so that a changed action keeps the notice.
    QWidget* m_voiceIssueActions = nullptr;
    std::optional<VoiceIssueAction> m_shownAction;
    MacSettingsFooter* m_footer = nullptr;
    MacPanelFocusFollower m_focus;
    QPointer<MacPanelState> m_panel;
    std::optional<QString> m_issue;
    bool m_savedConfirmation = false;
    bool m_active = false;
    std::optional<Load> m_loadKey;
    std::optional<Pairing> m_voiceprintKey;
    std::optional<QUuid> m_sheetID;
    std::optional<bool> m_writeGrant;
    AsyncTask m_load;
    AsyncTask m_voiceprint;
    AsyncTask m_savedReset;
};
