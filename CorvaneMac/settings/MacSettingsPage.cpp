/*
 * Lays out the settings sections in a scroll area above a fixed notice and footer, and ties them
 * to the staged edits. Signals from the models lead to refreshFooter and refreshVoiceIssue, which
 * work out what shows from the current state. The About and design sections wait for objects from
 * the environment, while the others are built with the page if their models exist. Failures in the
 * connection and microphone rows come in through setIssue. For focus, showSetting opens the
 * disclosures and gives the panel an identifier, and followFocusRequest finds, scrolls to and
 * focuses the control it names.
 */
#include "settings/MacSettingsPage.h"

#include "design/MacAppearancePreferences.h"
#include "design/MacButton.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSwitch.h"
#include "design/MacTextButtonStyle.h"
#include "home/MacPageBody.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "platform/MicrophoneAuthorization.h"
#include "platform/TimerSleeper.h"
#include "platform/UserDefaults.h"
#include "platform/XdgAutostartEntry.h"
#include "settings/MacConnectionRows.h"
#include "settings/MacDesignSection.h"
#include "settings/MacLoginRows.h"
#include "settings/MacMicrophoneRows.h"
#include "settings/MacSettingsEdits.h"
#include "settings/MacSettingsFooter.h"
#include "settings/MacSettingsSection.h"
#include "settings/MacSoundSettingsSection.h"
#include "settings/MacTalkKeyRows.h"
#include "settings/MacUpdateSection.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "update/MacSelfUpdater.h"
#include "update/UpdateAvailability.h"
#include "update/UpdateEnvironmentKeys.h"
#include "voices/MacDisclosureHeader.h"
#include "voices/MacVoiceSettingsSection.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;
using Field = MacVoiceSettingsModel::Field;
using Section = MacSettingsPage::Section;

namespace {

// Base sizes; each passes through the control environment's scaling before a layout gets it.
constexpr qreal Padding = 16;
constexpr qreal NoticeSidePadding = 12;
constexpr qreal NoticeBottomPadding = 6;

const std::array<Field::Kind, 4> VoiceRowKinds{Field::Kind::defaultVoice, Field::Kind::agent,
                                               Field::Kind::language, Field::Kind::summary};
// The connection buttons a focus request may name.
const std::array<QString, 3> ConnectionFocusTargets{u"settings-pair-iphone"_s, u"settings-pair"_s,
                                                    u"settings-forget"_s};

// The identifier depends on the kind alone, so an empty second member will do for the comparison.
// "agent-voices" therefore matches whichever agent was meant.
bool isVoiceRow(const QString& identifier)
{
    return std::ranges::any_of(VoiceRowKinds, [&identifier](Field::Kind kind) {
        return MacSettingsPage::rowIdentifier({kind, {}}) == identifier;
    });
}

// The first control in part that Tab would reach, as the window's focus chain orders them.
QWidget* firstFocusable(QWidget* part)
{
    // The focus chain is a ring through the window, so the walk ends on coming round to part
    // again. Widgets outside part are passed over, as are hidden or disabled ones and those that
    // take focus by click alone. If none qualifies the result is null.
    for (QWidget* next = part->nextInFocusChain(); next != part; next = next->nextInFocusChain()) {
        if (part->isAncestorOf(next) && next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus))
            return next;
    }
    return nullptr;
}

// The slot comes with a layout because placeSection adds to it without checking. Hidden, it takes
// neither height nor spacing in the column, so a section that is never filled leaves no gap.
QWidget* emptySlot(Section section)
{
    auto* slot = new QWidget;
    auto* holder = new QVBoxLayout(slot);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);
    // The identities other views and tests know the design and About sections by.
    if (section == Section::design)
        slot->setObjectName(u"settings-design"_s);
    else if (section == Section::about)
        slot->setObjectName(u"settings-about"_s);
    slot->hide();
    return slot;
}

}  // namespace

// Edits and a sleeper that are handed in stay the caller's. Otherwise the page makes its own: the
// edits as its child, the sleeper in m_ownSleeper. As m_sleeper may be read from m_ownSleeper,
// that member has to be initialised first.
MacSettingsPage::MacSettingsPage(MacHubModel* hub, MacPushToTalk* talk, bool showsVoices, bool showsDesign,
                                 MacSettingsEdits* edits, Sleeper* sleeper, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_talk(talk)
    , m_showsVoices(showsVoices)
    , m_showsDesign(showsDesign)
    , m_edits(edits ? edits : new MacSettingsEdits(hub, nullptr, this))
    , m_ownsEdits(!edits)
    , m_ownSleeper(sleeper ? nullptr : std::make_unique<TimerSleeper>())
    , m_sleeper(sleeper ? sleeper : m_ownSleeper.get())
    , m_voicesOpen(new MacDisclosureFlag(showsVoices, this))
    , m_agentsOpen(new MacDisclosureFlag(false, this))
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // Both blocks are built before the first refresh: refreshVoiceIssue needs the notice's holder
    // and refreshFooter the footer, and buildBottomBlock makes both.
    page->addWidget(buildScrollArea(), 1);
    page->addWidget(buildBottomBlock());

    MacVoiceSettingsModel* voice = voiceSettings();
    // If both signals come for one failure, the second call finds the same version and text and
    // leaves the notice standing.
    connect(voice, &MacVoiceSettingsModel::issuesChanged, this, &MacSettingsPage::refreshVoiceIssue);
    connect(voice, &MacVoiceSettingsModel::issueVersionChanged, this, &MacSettingsPage::refreshVoiceIssue);
    // A rejected pairing changes which button the notice offers, even where its message stays the
    // same.
    if (m_hub)
        connect(m_hub, &MacHubModel::rejectedPairingChanged, this, &MacSettingsPage::refreshVoiceIssue);
    refreshVoiceIssue();

    // What the footer shows follows every staged edit and the voice save.
    for (auto signal : {&MacVoiceSettingsModel::defaultEditChanged, &MacVoiceSettingsModel::agentEditsChanged,
                        &MacVoiceSettingsModel::languageEditChanged, &MacVoiceSettingsModel::summaryDraftChanged})
        connect(voice, signal, this, &MacSettingsPage::refreshFooter);
    connect(voice, &MacVoiceSettingsModel::savingChanged, this, &MacSettingsPage::refreshFooter);
    // Saving and the language cool-down hold Save back without being edits, so their end has to
    // reach the footer too, or the button would stay disabled.
    connect(voice, &MacVoiceSettingsModel::languageCoolingDownChanged, this, &MacSettingsPage::refreshFooter);
    for (auto signal : {&MacSoundSettingsModel::draftChanged, &MacSoundSettingsModel::savedChanged})
        connect(sound(), signal, this, &MacSettingsPage::refreshFooter);
    connect(m_edits, &MacSettingsEdits::changed, this, &MacSettingsPage::refreshFooter);
    connect(this, &MacSettingsPage::savedConfirmationChanged, this, &MacSettingsPage::refreshFooter);
    connect(m_footer, &MacSettingsFooter::closeClicked, this, &MacSettingsPage::cancel);
    connect(m_footer, &MacSettingsFooter::saveClicked, this, &MacSettingsPage::requestSave);
    refreshFooter();

    // Back in front, the login item may have changed meanwhile.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshLoginStatus();
    });
    connect(&m_focus, &MacPanelFocusFollower::requested, this, &MacSettingsPage::followFocusRequest);
    // The callback has to bear running more than once. The two add calls return at once while
    // their object is absent or after their section has been built.
    MacEnvironment::observe(this, [this] {
        m_focus.follow(MacEnvironment::value<MacPanelStateKey>(this));
        attachPanel(MacEnvironment::value<MacPanelStateKey>(this));
        addAboutSection(MacEnvironment::value<UpdateAvailabilityKey>(this));
        addDesignSection(MacEnvironment::value<MacAppearancePreferencesKey>(this));
    });
}

MacSettingsPage::~MacSettingsPage()
{
    // Called from the destructor's body, while the page's members and child widgets still exist.
    pageDisappeared();
}

MacVoiceSettingsModel* MacSettingsPage::voiceSettings() const
{
    return m_edits->voiceSettings();
}

MacSoundSettingsModel* MacSettingsPage::sound() const
{
    return m_edits->sound();
}

const std::optional<bool>& MacSettingsPage::updateAutoEdit() const
{
    return m_edits->updateAutoEdit();
}

// Replaces the hooks set before. Building the page installs those of the login rows, so hooks
// given later take over from them.
void MacSettingsPage::installLogin(MacSettingsLoginHooks hooks)
{
    m_login = std::move(hooks);
}

void MacSettingsPage::placeSection(Section section, QWidget* content)
{
    QWidget* slot = sectionSlot(section);
    // The former content is deleted, so no pointer to it may be used afterwards. Direct children
    // are enough: deeper widgets go with their parents, and listing them as well would delete them
    // twice.
    qDeleteAll(slot->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    slot->layout()->addWidget(content);
    slot->show();
}

QWidget* MacSettingsPage::buildScrollArea()
{
    auto* content = new QWidget;
    // Never shorter than the sections need: a view a little shorter than them scrolls rather than
    // squeezing their rows.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(content);
    column->setAlignment(Qt::AlignTop);
    buildSections(column);
    // Made after the sections, whose rows hold callbacks into setIssue. That method needs this
    // line, so a row must not report a failure while it is being built.
    column->addWidget(buildIssueLine());
    column->addStretch(1);
    MacEnvironment::observe(content, [content, column] {
        const int padding = qRound(MacControlEnvironment::of(content).scaled(Padding));
        column->setContentsMargins(padding, padding, padding, padding);
        column->setSpacing(padding);
    });

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"settings-scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized with the view and has no sideways scroll bar, so the sections have to
    // fit the width they get.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    // Clear all through: the panel's surface shows.
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns this property on for the widget it is given.
    content->setAutoFillBackground(false);
    return m_scroll;
}

// Every section has its place from the start, in page order; the design, sound, microphone and
// login sections come from their own builders into their places.
void MacSettingsPage::buildSections(QVBoxLayout* column)
{
    // The section's value is its index in m_slots, so the enum has to run from 0 to SectionCount -
    // 1 without gaps. Its order is also the order on the page.
    for (std::size_t index = 0; index < SectionCount; ++index) {
        m_slots[index] = emptySlot(static_cast<Section>(index));
        column->addWidget(m_slots[index]);
    }
    placeSection(Section::captions, buildCaptionsSwitch());
    // Without a hub these places stay hidden, and m_voicesSection and m_connectionRows are not
    // made; code that uses them later checks for null. The talk key below depends on its own
    // object in the same way.
    if (m_hub) {
        m_voicesSection = new MacVoiceSettingsSection(voiceSettings(), m_hub, m_voicesOpen, m_agentsOpen);
        placeSection(Section::voices, m_voicesSection);
        m_connectionRows = new MacConnectionRows(m_hub, [this](const QString& issue) { setIssue(issue); });
        placeSection(Section::connection, new MacSettingsSection(localized("Connection"), m_connectionRows));
        // The authorization status goes in as a function rather than a value, so the rows can ask
        // for it again later.
        auto* microphone = new MacMicrophoneRows(m_hub, [this](const QString& issue) { setIssue(issue); },
                                                 &microphoneAuthorizationStatus);
        placeSection(Section::microphone, new MacSettingsSection(localized("Microphone"), microphone));
        addSoundSection();
    }
    if (m_talk) {
        m_talkKeyRows = new MacTalkKeyRows(m_talk);
        placeSection(Section::talkKey, new MacSettingsSection(localized("Talk key"), m_talkKeyRows));
    }
    addLoginSection();
}

// Given whether the local speaker agent plays the persona's voice right now.
void MacSettingsPage::addSoundSection()
{
    m_soundSection = new MacSoundSettingsSection(sound());
    placeSection(Section::sound, m_soundSection);
    // Uses m_hub unchecked, as buildSections adds this section only when there is a hub. No active
    // playback counts as not speaking, the same as one that is not playing.
    const auto followSpeaking = [this] {
        const std::optional<MacLocalPlayback> playback = m_hub->activeLocalPlayback(m_hub->localPlayback());
        m_soundSection->setSpeaking(playback && playback->playing);
    };
    connect(m_hub, &MacHubModel::localPlaybackChanged, m_soundSection, followSpeaking);
    // The signal tells of later changes alone, so the state at this moment is fetched once by
    // hand.
    followSpeaking();
}

// The rows stage the choice in the page's edits; Save applies it through them first.
void MacSettingsPage::addLoginSection()
{
    m_autostart = std::make_unique<XdgAutostartEntry>(XdgAutostartEntry::standardPaths());
    auto* rows = new MacLoginRows(*m_autostart, m_edits);
    placeSection(Section::login, new MacSettingsSection(localized("Start with the computer"), rows));
    // The first hook ignores its argument because the rows were given m_edits and apply the staged
    // choice themselves. Both hooks hold a plain pointer to the rows, so other content placed in
    // the login section needs new hooks as well.
    installLogin({[rows](bool) { return rows->applyLoginEdit(); }, [rows] { rows->refreshLoginStatus(); }});
}

// Once the panel provides the appearance preferences.
void MacSettingsPage::addDesignSection(MacAppearancePreferences* appearance)
{
    // Called from the environment's callback, possibly repeatedly. A section already built stays,
    // and without preferences its place remains hidden.
    if (m_designSection || !appearance)
        return;
    m_designSection = new MacDesignSection(appearance, m_showsDesign);
    placeSection(Section::design, m_designSection);
}

// Written at once, never staged.
QWidget* MacSettingsPage::buildCaptionsSwitch()
{
    m_captions = new MacSwitch(localized("Show captions", "MacPolish"));
    m_captions->setObjectName(u"mac-show-captions"_s);
    MacInteractiveRegions::setInteractive(m_captions);
    MacEnvironment::observe(m_captions, [this] {
        MacAppearancePreferences* appearance = MacEnvironment::value<MacAppearancePreferencesKey>(m_captions);
        // With no preferences there is nowhere to write the choice, so the switch is disabled.
        m_captions->setEnabled(appearance != nullptr);
        if (!appearance)
            return;
        m_captions->setOn(appearance->showCaptions());
        // This callback may run again, and a connection left from the last run would save one flip
        // twice. It cuts whatever else listens to flipped too, so such a listener would have to
        // connect anew after each run.
        disconnect(m_captions, &MacSwitch::flipped, nullptr, nullptr);
        connect(m_captions, &MacSwitch::flipped, appearance, [appearance](bool on) {
            appearance->saveFlag(MacAppearanceFlag::showCaptions, on);
        });
        // Narrower than the disconnect above: other receivers of these preferences keep their
        // connections, and just those to this switch go.
        disconnect(appearance, &MacAppearancePreferences::flagChanged, m_captions, nullptr);
        connect(appearance, &MacAppearancePreferences::flagChanged, m_captions,
                [switcher = m_captions](MacAppearanceFlag flag, bool on) {
                    // The signal is shared by the appearance flags. Without this test a change to
                    // another flag would move the captions switch.
                    if (flag == MacAppearanceFlag::showCaptions)
                        switcher->setOn(on);
                });
    });
    return m_captions;
}

// The last section; the page's self-updater comes with the self-update controls.
void MacSettingsPage::addAboutSection(UpdateAvailability* updates)
{
    if (m_updateSection || !updates)
        return;
    // Both functions capture the edits rather than a value, so the section reads what is staged at
    // the moment it asks, and what it stages reaches the footer through the edits' changed signal.
    MacUpdateSection::AutomaticEdit edit{[edits = m_edits] { return edits->updateAutoEdit(); },
                                         [edits = m_edits](std::optional<bool> staged) { edits->setUpdateAutoEdit(staged); }};
    m_updateSection = new MacUpdateSection(updates, MacEnvironment::value<MacSelfUpdaterKey>(this), std::move(edit),
                                           [](const QUrl& address) { QDesktopServices::openUrl(address); });
    placeSection(Section::about, new MacSettingsSection(localized("About"), m_updateSection));
}

void MacSettingsPage::applyAutomaticUpdatesEdit()
{
    // A copy on purpose: updateAutoEdit returns a reference to the very optional that the next
    // line empties. Taken by reference, the choice would be gone before it is applied.
    const std::optional<bool> staged = m_edits->updateAutoEdit();
    m_edits->setUpdateAutoEdit(std::nullopt);
    UpdateAvailability* updates = MacEnvironment::value<UpdateAvailabilityKey>(this);
    if (staged && updates) {
        // Two steps: the object takes the choice for the running program, and its defaults store
        // it under AutomaticKey.
        updates->setAutomatic(*staged);
        updates->defaults().setBool(UpdateAvailability::AutomaticKey, *staged);
    }
    // Last, so that the section redraws with the edit cleared and the new setting in place.
    if (m_updateSection)
        m_updateSection->refresh();
}

// Shown at the end of the sections while the page has a failure to tell.
QWidget* MacSettingsPage::buildIssueLine()
{
    m_issueLine = new QWidget;
    m_issueLine->setObjectName(u"settings-issue"_s);
    auto* row = new QVBoxLayout(m_issueLine);
    row->setContentsMargins(0, 0, 0, 0);
    auto* dismiss = new MacButton(localized("Dismiss"), MacTextButtonStyle());
    dismiss->setObjectName(u"settings-issue-dismiss"_s);
    dismiss->setAccessibleName(dismiss->text());
    MacInteractiveRegions::setInteractive(dismiss);
    connect(dismiss, &QAbstractButton::clicked, this, &MacSettingsPage::dismissIssue);
    // Kept outside the notice, which setIssue deletes and makes anew, so this button and its
    // connection last as long as the line.
    row->addWidget(dismiss, 0, Qt::AlignLeft);
    m_issueLine->hide();
    return m_issueLine;
}

void MacSettingsPage::setIssue(const std::optional<QString>& issue)
{
    // Reporting the text already shown does nothing: no new notice and no signal. To have the same
    // failure announced again, the issue has to be cleared in between.
    if (m_issue == issue)
        return;
    m_issue = issue;
    // A new notice each time, so that assistive technologies announce it.
    delete m_issueNotice;
    m_issueNotice = issue ? new MacPageNotice(*issue) : nullptr;
    // insertWidget belongs to the box layout, not to the base class that layout() returns;
    // buildIssueLine gave the line a QVBoxLayout, so the cast holds. Position 0 puts the notice
    // above Dismiss.
    if (m_issueNotice)
        static_cast<QVBoxLayout*>(m_issueLine->layout())->insertWidget(0, m_issueNotice);
    m_issueLine->setVisible(issue.has_value());
    Q_EMIT issueChanged();
}

QWidget* MacSettingsPage::buildBottomBlock()
{
    // Below the scroll area, so the notice and the footer stay in sight however far the sections
    // scroll.
    m_bottom = new QWidget;
    m_bottom->setObjectName(u"settings-bottom"_s);
    auto* block = new QVBoxLayout(m_bottom);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(0);
    m_voiceIssueHolder = new QWidget;
    m_voiceIssueHolder->setObjectName(u"settings-voice-issue"_s);
    auto* holder = new QVBoxLayout(m_voiceIssueHolder);
    holder->setSpacing(0);
    MacEnvironment::observe(m_voiceIssueHolder, [this, holder] {
        const MacControlEnvironment environment = MacControlEnvironment::of(m_voiceIssueHolder);
        const int side = qRound(environment.scaled(NoticeSidePadding));
        holder->setContentsMargins(side, 0, side, qRound(environment.scaled(NoticeBottomPadding)));
    });
    block->addWidget(m_voiceIssueHolder);
    m_footer = new MacSettingsFooter;
    block->addWidget(m_footer);
    return m_bottom;
}

void MacSettingsPage::refreshFooter()
{
    const MacVoiceSettingsModel* voice = voiceSettings();
    const bool unsaved = hasUnsavedEdits();
    // The values go into State by position and are all bool, so a changed member order would mix
    // them up without an error. Save needs an unsaved edit, no voice save running and no language
    // cool-down: a staged login edit alone has to wait for the cool-down as well.
    m_footer->present({m_savedConfirmation, unsaved, voice->saving(),
                       unsaved && !voice->saving() && !voice->languageCoolingDown()});
}

void MacSettingsPage::refreshVoiceIssue()
{
    const std::optional<QString> message = voiceSettings()->currentIssueMessage();
    const qint64 version = voiceSettings()->issueVersion();
    // Same version and same text: the notice stays and at most its button changes. The version has
    // to be part of the test, since the same failure may happen twice with equal wording.
    if (m_voiceIssue && message && m_voiceIssueVersion == version && m_voiceIssue->text() == *message) {
        refreshVoiceIssueActions();
        return;
    }
    // A new issue version is a new notice, which assistive technologies announce again.
    delete m_voiceIssue;
    // These fields belong to the notice just deleted and are cleared with it. If m_shownAction
    // kept its value, refreshVoiceIssueActions could take the next notice's button for one already
    // shown and leave it without any.
    m_voiceIssue = nullptr;
    m_voiceIssueActions = nullptr;
    m_shownAction.reset();
    m_voiceIssueHolder->setVisible(message.has_value());
    if (!message)
        return;
    m_voiceIssueActions = new QWidget;
    auto* actions = new QHBoxLayout(m_voiceIssueActions);
    actions->setContentsMargins(0, 0, 0, 0);
    m_voiceIssue = new MacPageNotice(*message, m_voiceIssueActions);
    m_voiceIssue->setObjectName(u"voice-save-issue"_s);
    m_voiceIssueVersion = version;
    m_voiceIssueHolder->layout()->addWidget(m_voiceIssue);
    refreshVoiceIssueActions();
}

MacSettingsPage::VoiceIssueAction MacSettingsPage::voiceIssueAction() const
{
    // A rejected pairing comes before the field at fault, so the notice then offers to replace the
    // pairing and not to show a setting.
    if (voiceSettings()->pairingRejected())
        return {true, std::nullopt};
    return {false, voiceSettings()->currentIssueField()};
}

void MacSettingsPage::refreshVoiceIssueActions()
{
    const VoiceIssueAction action = voiceIssueAction();
    // An unchanged action keeps its button, and with it the keyboard focus. After a reset
    // m_shownAction holds no value and equals no action, so a new notice gets past this point.
    // Call this only while a notice stands, as m_voiceIssueActions is used unchecked.
    if (m_shownAction == action)
        return;
    m_shownAction = action;
    qDeleteAll(m_voiceIssueActions->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    m_voiceIssueActions->setVisible(action.replacePairing || action.field);
    if (!action.replacePairing && !action.field)
        return;
    auto* button = new MacButton(action.replacePairing ? localized("Replace pairing…") : localized("Show setting", "MacPolish"),
                                 MacTextButtonStyle());
    button->setObjectName(action.replacePairing ? u"voice-issue-replace-pairing"_s : u"voice-issue-show-setting"_s);
    MacInteractiveRegions::setInteractive(button);
    // The setting's handler copies the field. Should the issue move to another field, the
    // comparison above fails and a new button with the new field takes its place.
    if (action.replacePairing)
        connect(button, &QAbstractButton::clicked, this, &MacSettingsPage::openPairing);
    else
        connect(button, &QAbstractButton::clicked, this, [this, field = *action.field] { showSetting(field); });
    m_voiceIssueActions->layout()->addWidget(button);
}

// Null without a hub, as there are no connection rows then; followFocusRequest checks for that.
MacButton* MacSettingsPage::pairPhoneButton() const
{
    return m_connectionRows ? m_connectionRows->pairPhoneButton() : nullptr;
}

MacButton* MacSettingsPage::pairButton() const
{
    return m_connectionRows ? m_connectionRows->pairButton() : nullptr;
}

void MacSettingsPage::openPairing()
{
    if (m_connectionRows)
        m_connectionRows->openPairing();
}

void MacSettingsPage::showSetting(const Field& field)
{
    // An agent's setting lies behind two disclosures, the voices and the agents within them, so
    // both have to open before its row can show.
    m_voicesOpen->setOpen(true);
    if (field.kind == Field::Kind::agent)
        m_agentsOpen->setOpen(true);
    if (MacPanelState* panel = m_focus.panel())
        panel->setFocusID(std::nullopt);
    // A later turn: the request then finds the opened disclosures in place, and it is a change even
    // when the panel asked for this row before. The timer's context drops it once the page is gone.
    QTimer::singleShot(0, this, [this, field] { focusVoiceField(field); });
}

void MacSettingsPage::focusVoiceField(const Field& field)
{
    // Looked up again instead of being carried over from showSetting, since the panel may be gone
    // by the later turn.
    if (MacPanelState* panel = m_focus.panel())
        panel->setFocusID(rowIdentifier(field));
}

// Gives the identifiers that followFocusRequest looks up as anchors in the voices section. The
// agent itself plays no part: two different agents both give "agent-voices". The summary leaves
// the switch and takes the last return.
QString MacSettingsPage::rowIdentifier(const Field& field)
{
    switch (field.kind) {
    case Field::Kind::defaultVoice:
        return u"default-voice"_s;
    case Field::Kind::agent:
        return u"agent-voices"_s;
    case Field::Kind::language:
        return u"speech-language"_s;
    case Field::Kind::summary:
        break;
    }
    return u"long-replies"_s;
}

void MacSettingsPage::followFocusRequest()
{
    const MacPanelState* panel = m_focus.panel();
    // The panel's focus ID is shared between its pages, so a request made while another page is up
    // is left alone.
    if (!panel || panel->page() != MacPanelPage::settings || !panel->focusID())
        return;
    // Back from the page a connection button opened.
    for (MacButton* entry : {pairPhoneButton(), pairButton(), m_connectionRows ? m_connectionRows->forgetButton() : nullptr}) {
        // A button that is named but hidden does not match. Such a request then ends below without
        // moving focus: its name is among the connection targets, so nothing is cleared, and it is
        // no voice row.
        if (entry && entry->objectName() == *panel->focusID() && entry->isVisible()) {
            m_scroll->ensureWidgetVisible(entry);
            MacPanelFocusFollower::giveFocus(entry);
            return;
        }
    }
    // Any other request takes focus away from the connection buttons.
    if (std::ranges::find(ConnectionFocusTargets, *panel->focusID()) == ConnectionFocusTargets.end()) {
        for (MacButton* entry : {pairPhoneButton(), pairButton()}) {
            if (entry && entry->hasFocus())
                entry->clearFocus();
        }
    }
    if (!isVoiceRow(*panel->focusID()) || !m_voicesSection)
        return;
    QWidget* row = m_voicesSection->anchor(*panel->focusID());
    // The row may be missing or still behind a closed disclosure, and the request then goes
    // unanswered. This is why showSetting opens the disclosures before it asks.
    if (!row || !row->isVisible())
        return;
    MacPageBody::centreIn(*m_scroll, *row);
    if (QWidget* control = firstFocusable(row)) {
        // Centring the row may leave its first control out of sight when the row is taller than
        // the view, so the control is brought into view itself before it takes focus.
        m_scroll->ensureWidgetVisible(control);
        MacPanelFocusFollower::giveFocus(control);
    }
}
