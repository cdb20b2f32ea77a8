#include "settings/MacSettingsPage.h"

#include "design/MacButton.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacTextButtonStyle.h"
#include "home/MacPageBody.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "settings/MacConnectionRows.h"
#include "settings/MacSettingsSection.h"
#include "sound/MacSoundSettingsModel.h"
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
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;
using Field = MacVoiceSettingsModel::Field;

namespace {

constexpr qreal Padding = 16;
constexpr qreal NoticeSidePadding = 12;
constexpr qreal NoticeBottomPadding = 6;

const std::array<Field::Kind, 4> VoiceRowKinds{Field::Kind::defaultVoice, Field::Kind::agent,
                                               Field::Kind::language, Field::Kind::summary};

bool isVoiceRow(const QString& identifier)
{
    return std::ranges::any_of(VoiceRowKinds, [&identifier](Field::Kind kind) {
        return MacSettingsPage::rowIdentifier({kind, {}}) == identifier;
    });
}

// The first control in part that Tab would reach, as the window's focus chain orders them.
QWidget* firstFocusable(QWidget* part)
{
    for (QWidget* next = part->nextInFocusChain(); next != part; next = next->nextInFocusChain()) {
        if (part->isAncestorOf(next) && next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus))
            return next;
    }
    return nullptr;
}

}  // namespace

MacSettingsPage::MacSettingsPage(MacHubModel* hub, MacPushToTalk* talk, bool showsVoices, bool showsDesign,
                                 MacSoundSettingsModel* sound, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_talk(talk)
    , m_showsVoices(showsVoices)
    , m_showsDesign(showsDesign)
    , m_voiceSettings(new MacVoiceSettingsModel(hub, MacVoiceSettingsModel::standardServices(), this))
    , m_sound(sound ? sound : new MacSoundSettingsModel({}, this))
    , m_voicesOpen(new MacDisclosureFlag(showsVoices, this))
    , m_agentsOpen(new MacDisclosureFlag(false, this))
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(buildScrollArea(), 1);
    page->addWidget(buildBottomBlock());

    connect(m_voiceSettings, &MacVoiceSettingsModel::issuesChanged, this, &MacSettingsPage::refreshVoiceIssue);
    connect(m_voiceSettings, &MacVoiceSettingsModel::issueVersionChanged, this, &MacSettingsPage::refreshVoiceIssue);
    if (m_hub)
        connect(m_hub, &MacHubModel::rejectedPairingChanged, this, &MacSettingsPage::refreshVoiceIssue);
    refreshVoiceIssue();

    connect(&m_focus, &MacPanelFocusFollower::requested, this, &MacSettingsPage::followFocusRequest);
    MacEnvironment::observe(this, [this] {
        m_focus.follow(MacEnvironment::value<MacPanelStateKey>(this));
        addAboutSection(MacEnvironment::value<UpdateAvailabilityKey>(this));
    });
}

// The last section; the page's self-updater comes with the self-update controls.
void MacSettingsPage::addAboutSection(UpdateAvailability* updates)
{
    if (m_updateSection || !updates)
        return;
    MacUpdateSection::AutomaticEdit edit{[this] { return m_updateAutoEdit; },
                                         [this](std::optional<bool> staged) { m_updateAutoEdit = staged; }};
    m_updateSection = new MacUpdateSection(updates, MacEnvironment::value<MacSelfUpdaterKey>(this), std::move(edit),
                                           [](const QUrl& address) { QDesktopServices::openUrl(address); });
    auto* about = new MacSettingsSection(localized("About"), m_updateSection);
    about->setObjectName(u"settings-about"_s);
    m_sections->insertWidget(m_sections->count() - 1, about);
}

void MacSettingsPage::applyAutomaticUpdatesEdit()
{
    const std::optional<bool> staged = std::exchange(m_updateAutoEdit, std::nullopt);
    UpdateAvailability* updates = MacEnvironment::value<UpdateAvailabilityKey>(this);
    if (staged && updates) {
        updates->setAutomatic(*staged);
        updates->defaults().setBool(UpdateAvailability::AutomaticKey, *staged);
    }
    if (m_updateSection)
        m_updateSection->refresh();
}

MacSettingsPage::~MacSettingsPage()
{
    m_load.cancel();
}

QWidget* MacSettingsPage::buildScrollArea()
{
    auto* content = new QWidget;
    // Never shorter than the sections need: a view a little shorter than them scrolls rather than
    // squeezing their rows.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(content);
    m_sections = column;
    column->setAlignment(Qt::AlignTop);
    if (m_hub) {
        m_connectionRows = new MacConnectionRows(m_hub, [this](const QString& issue) { m_issue = issue; });
        column->addWidget(new MacSettingsSection(localized("Connection"), m_connectionRows));
        m_voicesSection = new MacVoiceSettingsSection(m_voiceSettings, m_hub, m_voicesOpen, m_agentsOpen);
        column->addWidget(m_voicesSection);
        connect(m_hub, &MacHubModel::pairingChanged, m_voiceSettings, &MacVoiceSettingsModel::resetForPairing);
    }
    if (m_talk) {
        m_talkKeyRows = new MacTalkKeyRows(m_talk);
        column->addWidget(new MacSettingsSection(localized("Talk key"), m_talkKeyRows));
    }
    column->addStretch(1);
    MacEnvironment::observe(content, [content, column] {
        const int padding = qRound(MacControlEnvironment::of(content).scaled(Padding));
        column->setContentsMargins(padding, padding, padding, padding);
        column->setSpacing(padding);
    });

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"settings-scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    // Clear all through: the panel's surface shows.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return m_scroll;
}

QWidget* MacSettingsPage::buildBottomBlock()
{
    // Below the scroll area, so the notice stays in sight however far the sections scroll.
    m_bottom = new QWidget;
    m_bottom->setObjectName(u"settings-bottom"_s);
    auto* block = new QVBoxLayout(m_bottom);
    block->setSpacing(0);
    MacEnvironment::observe(m_bottom, [this, block] {
        const MacControlEnvironment environment = MacControlEnvironment::of(m_bottom);
        const int side = qRound(environment.scaled(NoticeSidePadding));
        block->setContentsMargins(side, 0, side, qRound(environment.scaled(NoticeBottomPadding)));
    });
    return m_bottom;
}

void MacSettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_voiceSettings->setSettingsVisible(true);
    if (!m_hub)
        return;
    m_load.cancel();
    m_load = AsyncTask::startNow("settings voice load", [model = m_voiceSettings](CancelToken token) {
        return model->load(true, std::move(token));
    });
}

void MacSettingsPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_load.cancel();
    m_voiceSettings->setSettingsVisible(false);
    m_voiceSettings->stopPreview();
    m_voiceSettings->endLanguageCooldown();
}

void MacSettingsPage::refreshVoiceIssue()
{
    const std::optional<QString> message = m_voiceSettings->currentIssueMessage();
    const qint64 version = m_voiceSettings->issueVersion();
    if (m_voiceIssue && message && m_voiceIssueVersion == version && m_voiceIssue->text() == *message) {
        refreshVoiceIssueActions();
        return;
    }
    // A new issue version is a new notice, which assistive technologies announce again.
    delete m_voiceIssue;
    m_voiceIssue = nullptr;
    m_voiceIssueActions = nullptr;
    m_shownAction.reset();
    m_bottom->setVisible(message.has_value());
    if (!message)
        return;
    m_voiceIssueActions = new QWidget;
    auto* actions = new QHBoxLayout(m_voiceIssueActions);
    actions->setContentsMargins(0, 0, 0, 0);
    m_voiceIssue = new MacPageNotice(*message, m_voiceIssueActions);
    m_voiceIssue->setObjectName(u"voice-save-issue"_s);
    m_voiceIssueVersion = version;
    m_bottom->layout()->addWidget(m_voiceIssue);
    refreshVoiceIssueActions();
}

MacSettingsPage::VoiceIssueAction MacSettingsPage::voiceIssueAction() const
{
    if (m_voiceSettings->pairingRejected())
        return {true, std::nullopt};
    return {false, m_voiceSettings->currentIssueField()};
}

void MacSettingsPage::refreshVoiceIssueActions()
{
    const VoiceIssueAction action = voiceIssueAction();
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
    if (action.replacePairing)
        connect(button, &QAbstractButton::clicked, this, &MacSettingsPage::openPairing);
    else
        connect(button, &QAbstractButton::clicked, this, [this, field = *action.field] { showSetting(field); });
    m_voiceIssueActions->layout()->addWidget(button);
}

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
    if (MacPanelState* panel = m_focus.panel())
        panel->setFocusID(rowIdentifier(field));
}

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
    if (!panel || panel->page() != MacPanelPage::settings || !panel->focusID())
        return;
    // Back from the page a connection button opened.
    for (MacButton* entry : {pairPhoneButton(), pairButton(), m_connectionRows ? m_connectionRows->forgetButton() : nullptr}) {
        if (entry && entry->objectName() == *panel->focusID() && entry->isVisible()) {
            m_scroll->ensureWidgetVisible(entry);
            MacPanelFocusFollower::giveFocus(entry);
            return;
        }
    }
    if (!isVoiceRow(*panel->focusID()) || !m_voicesSection)
        return;
    QWidget* row = m_voicesSection->anchor(*panel->focusID());
    if (!row || !row->isVisible())
        return;
    MacPageBody::centreIn(*m_scroll, *row);
    if (QWidget* control = firstFocusable(row)) {
        m_scroll->ensureWidgetVisible(control);
        MacPanelFocusFollower::giveFocus(control);
    }
}
