/*
 * Draws the playback page from the hub model: a waiting card until a state arrives, then the relay
 * picker, the wake card, what plays now, errors and recent lines, with a Skip footer below. Hub
 * signals go to scheduleSync(), which folds a burst into one queued sync(), and that redraws the
 * sections from the hub's current values. The wake setting takes a separate path: a task reads it
 * from a catalog for the current pairing and origin and delivers it through setWakeName(). User
 * choices go back to the hub through chooseRelay() and the stored skip action, and the panel can
 * move keyboard focus to the picker by its focus ID.
 */
#include "home/MacPlaybackPage.h"

#include "design/MacButton.h"
#include "design/MacCard.h"
#include "design/MacCardLabel.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacPanelFooter.h"
#include "design/MacPicker.h"
#include "design/MacProgressGlyph.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacTextLabel.h"
#include "home/MacPageBody.h"
#include "shell/MacPageNotice.h"
#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "hub/SpeakingAttribution.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/VoicePresenceText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int RelaySpacing = 8;
constexpr int FooterNoticeSides = 12;
constexpr int FooterNoticeBottom = 6;

// Serves both as the picker's object name and as the panel focus ID that focusRequested() compares
// with.
const QString RelayFocusID = u"playback-local"_s;

}  // namespace

// The hub must not be null: the connections and the closing sync() use it at once. That sync()
// also touches widgets from every make function, so it has to come after all of them.
MacPlaybackPage::MacPlaybackPage(MacHubModel* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_body(new MacPageBody(false))
{
    setObjectName(u"playback-page"_s);
    m_body->addSection(makeWaitingCard());
    m_body->addSection(makeRelayCard());
    m_body->addSection(makeWakeCard());
    m_nowPlaying = new PlaybackNowPlayingCard;
    m_body->addSection(m_nowPlaying);
    m_error.emplace(m_body->column());
    m_recent = new PlaybackRecentCard;
    m_body->addSection(m_recent);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_body, 1);
    stack->addWidget(makeFooter());

    // The braced list has a single element type, so only signals with the same signature can be
    // added to it.
    for (const auto changed : {&MacHubModel::pairingChanged, &MacHubModel::stateChanged, &MacHubModel::errorChanged,
                               &MacHubModel::recentChanged, &MacHubModel::speakingChanged,
                               &MacHubModel::localPlaybackChanged, &MacHubModel::selectedMacSpeakerChanged,
                               &MacHubModel::outputNoticesChanged, &MacHubModel::sessionsChanged,
                               &MacHubModel::expiredLeaseChanged, &MacHubModel::voiceCatalogChanged})
        connect(hub, changed, this, &MacPlaybackPage::scheduleSync);
    connect(hub, &MacHubModel::reachableChanged, this, &MacPlaybackPage::scheduleSync);
    connect(hub, &MacHubModel::outputIssueVersionChanged, this, &MacPlaybackPage::scheduleSync);
    connect(hub, &MacHubModel::skippingChanged, this, &MacPlaybackPage::scheduleSync);
    connect(hub, &MacHubModel::changingSpeakerChanged, this, &MacPlaybackPage::scheduleSync);
    MacEnvironment::observe(this, [this] { followPanel(MacEnvironment::value<MacPanelStateKey>(this)); });
    // Called directly rather than scheduled, so the page has its content before the event loop
    // runs.
    sync();
}

MacPlaybackPage::~MacPlaybackPage()
{
    // The task can outlive the page. Cancelling makes it stop at its next token check, and its
    // QPointer to the page turns null as well.
    m_wakeTask.cancel();
}

// sync() shows either this card or the relay card, never both, depending on whether the hub has a
// state.
MacCard* MacPlaybackPage::makeWaitingCard()
{
    m_waiting = new MacCard;
    m_waiting->setObjectName(u"playback-waiting"_s);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new MacProgressGlyph);
    line->addWidget(new MacTextLabel(localized("Waiting for speaker information…"), MacTextLabel::Font::headline,
                                     MacPalette::inkSecondary),
                    1);
    m_waiting->addWidget(row);
    return m_waiting;
}

MacCard* MacPlaybackPage::makeRelayCard()
{
    m_relayCard = new MacCard;
    m_relayCard->setObjectName(u"playback-relay"_s);
    m_relayCard->contentLayout()->setSpacing(RelaySpacing);
    m_relayCard->addWidget(new MacCardLabel(localized("This Mac")));
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* title = new MacTextLabel(localized("Local relay"), MacTextLabel::Font::headline, MacPalette::ink);
    line->addWidget(title);
    line->addStretch(1);
    m_relay = new MacPicker(localized("Local relay"));
    // The text beside it labels the picker for screen readers too.
    title->setBuddy(m_relay);
    m_relay->setObjectName(RelayFocusID);
    m_relay->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated is sent for a user's choice, not for changes made in code, so refilling the picker
    // in syncRelay() does not come back as a choice.
    connect(m_relay, &QComboBox::activated, this, &MacPlaybackPage::chooseRelay);
    line->addWidget(m_relay);
    m_relayCard->addWidget(row);
    auto* hint = new MacTextLabel(localized("Choose the relay for this Mac. Select a speaker on Home to change playback."),
                                  MacTextLabel::Font::callout, MacPalette::inkSecondary);
    hint->wrapping();
    m_relayCard->addWidget(hint);
    return m_relayCard;
}

MacCard* MacPlaybackPage::makeWakeCard()
{
    m_wakeCard = new MacCard;
    m_wakeRow = new PlaybackWakeRow;
    m_wakeCard->addWidget(m_wakeRow);
    return m_wakeCard;
}

QWidget* MacPlaybackPage::makeFooter()
{
    auto* block = new QWidget;
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_footer.emplace(stack, QMargins(FooterNoticeSides, 0, FooterNoticeSides, FooterNoticeBottom));
    auto* footer = new MacPanelFooter;
    footer->contentLayout()->addStretch(1);
    m_skip = new MacButton(localized("Skip"), MacSecondaryButtonStyle());
    m_skip->setObjectName(u"playback-skip"_s);
    m_skip->setAccessibleName(m_skip->text());
    connect(m_skip, &QAbstractButton::clicked, this, [this] {
        // Runs the action stored by the last sync(), the same one that decided whether the button
        // is enabled. A hub signal sent during the call only queues a sync, rather than replacing
        // the stored action at once.
        if (m_skipAction)
            (*m_skipAction)();
    });
    footer->addWidget(m_skip);
    stack->addWidget(footer);
    return block;
}

// Keeps the order in which the hub lists its devices, which becomes the order in the picker.
QList<Device> MacPlaybackPage::macSpeakers(const HubState& state)
{
    QList<Device> speakers;
    for (const Device& device : state.devices) {
        if (MacHubModel::isComputerDevice(device))
            speakers.append(device);
    }
    return speakers;
}

// The id always follows in brackets, so computers with equal names can be told apart: name "Desk"
// and id "mac-1" give "Desk (mac-1)". Without a name the id takes its place too. This text is for
// display only; the picker stores the uncleaned id.
QString MacPlaybackPage::relayTitle(const Device& device)
{
    const QString id = cleanedAndCut(device.id);
    const QString name = cleanedAndCut(device.name);
    return (name.isEmpty() ? id : name) + u" ("_s + id + u")"_s;
}

// Joins what is left after cleaning, so a missing part leaves no stray separator: project "site"
// on device "Desk" without an agent gives "site · Desk". Without a state the device's cleaned id
// stands in for its display name.
QString MacPlaybackPage::lineSubtitle(const Line& line, const std::optional<HubState>& state)
{
    std::optional<QString> device;
    if (line.device)
        device = state ? state->deviceDisplayName(*line.device) : cleanedAndCut(*line.device);
    QStringList parts;
    for (const std::optional<QString>& part : {line.agent, line.project, device}) {
        const QString shown = part ? cleanedAndCut(*part) : QString();
        if (!shown.isEmpty())
            parts.append(shown);
    }
    return parts.join(u" \u00b7 "_s);
}

// The order of the checks is the priority: playback running here, then a line completed here, then
// a device the hub reports as speaking. Local playback that exists but is not playing falls
// through to the later checks, and an empty result hides the card.
std::optional<MacPlaybackPage::NowPlaying> MacPlaybackPage::nowPlaying(const MacHubModel& hub)
{
    using Kind = PlaybackNowPlayingCard::Kind;
    const std::optional<MacLocalPlayback> local = hub.activeLocalPlayback(hub.localPlayback());
    if (local && local->playing)
        return NowPlaying{Kind::playingHere, std::nullopt};
    if (std::optional<Line> completed = hub.localCompletedLine())
        return NowPlaying{Kind::lastPlayedHere, std::move(completed)};
    const std::optional<MacHubModel::SpeakingDevice> speaking = hub.speakingDevice();
    if (!speaking)
        return std::nullopt;
    // The hub's line is attached only if the speaking device has a known agent and the line
    // belongs to the hub's current speaker. A line for device "a" while the speaker is "b" still
    // gives hubReports, but without text.
    const bool known = speaking->agent.has_value();
    const std::optional<Line>& line = hub.speaking();
    const std::optional<HubState>& state = hub.state();
    const bool onSpeaker = line && line->device && state && *line->device == state->speaker;
    return NowPlaying{Kind::hubReports, known && onSpeaker ? line : std::nullopt};
}

// Five signals in one turn of the event loop cause one sync. Nothing from the signals is kept,
// because sync() reads the hub when it runs and so sees the latest values.
void MacPlaybackPage::scheduleSync()
{
    if (m_syncScheduled)
        return;
    m_syncScheduled = true;
    QMetaObject::invokeMethod(this, &MacPlaybackPage::sync, Qt::QueuedConnection);
}

void MacPlaybackPage::sync()
{
    // Cleared before the work, so that a signal sent during this pass queues another one instead
    // of being lost.
    m_syncScheduled = false;
    // Remembers which pairing the picker's entries belong to; chooseRelay() compares against it.
    m_drawnPairing = m_hub->pairing();
    const bool hasState = m_hub->state().has_value();
    m_waiting->setVisible(!hasState);
    m_relayCard->setVisible(hasState);
    m_wakeCard->setVisible(hasState && m_wakeName.has_value());
    if (m_wakeName)
        m_wakeRow->present(*m_wakeName);
    syncRelay();
    syncNowPlaying();
    syncRecent();
    syncNotices();
    m_skipAction = m_hub->skipAction();
    m_skip->setEnabled(m_skipAction.has_value());
    restartWakeTask();
}

// The two lists run in parallel, with the "Choose a speaker" entry at index 0 and the computers
// from 1 on.
void MacPlaybackPage::syncRelay()
{
    const std::optional<HubState>& state = m_hub->state();
    const QList<Device> speakers = state ? macSpeakers(*state) : QList<Device>();
    QStringList titles{localized("Choose a speaker")};
    QStringList ids{QString()};
    for (const Device& device : speakers) {
        titles.append(relayTitle(device));
        ids.append(device.id);
    }
    QList<MacPicker::Item> items;
    for (qsizetype at = 0; at < titles.size(); ++at)
        items.append({titles.at(at), ids.at(at)});
    // A choice the hub does not list as a computer shows as none; the choice itself stays.
    const std::optional<QString>& selected = m_hub->selectedMacSpeaker();
    // With computers "a" and "b", a selected "b" is found at 2 and shown, while an unlisted "z"
    // gives -1 and falls back to the first entry. Testing for above 0 keeps the placeholder from
    // counting as a match.
    const qsizetype at = selected && !selected->isEmpty() ? ids.indexOf(*selected) : -1;
    m_relay->setItems(items, at > 0 ? ids.at(at) : QString());
}

// Index 0 is the "Choose a speaker" entry and clears the choice. After a pairing change, picks are
// ignored until the queued sync() has redrawn the list.
void MacPlaybackPage::chooseRelay(int index)
{
    if (m_hub->pairing() != m_drawnPairing)
        return;  // drawn for another pairing: the choice is not for this hub
    const QString id = m_relay->itemData(index).toString();
    m_hub->setSelectedMacSpeaker(index > 0 ? std::optional(id) : std::nullopt);
}

// Without a state the card stays hidden even if something plays locally. Hiding returns early, so
// the card keeps its old content until the next present().
void MacPlaybackPage::syncNowPlaying()
{
    const std::optional<HubState>& state = m_hub->state();
    const std::optional<NowPlaying> now = state ? nowPlaying(*m_hub) : std::nullopt;
    m_nowPlaying->setVisible(now.has_value());
    if (!now)
        return;
    PlaybackNowPlayingCard::Content content;
    content.kind = now->kind;
    // Playing here comes without a line, so subtitle and text keep their defaults and the kind
    // alone tells the card what to show.
    if (now->line) {
        content.subtitle = lineSubtitle(*now->line, state);
        content.text = sanitizedDisplayLines(now->line->text);
    }
    // The likely-speaking text of the voice presence texts, for the voice that speaks.
    content.likelyVoice = voicePresenceText(false, SpeakingAttribution::known({}, {}), QString(),
                                            m_hub->voiceDisplayName().speakingName);
    m_nowPlaying->present(content);
}

// Lines without text get no row, and an empty list is presented too, so that old rows go away.
void MacPlaybackPage::syncRecent()
{
    const std::optional<HubState>& state = m_hub->state();
    QList<PlaybackRecentCard::Row> rows;
    for (const Line& line : m_hub->recent()) {
        if (!line.text.isEmpty())
            rows.append({line.id, lineSubtitle(line, state), sanitizedDisplayLines(line.text)});
    }
    m_recent->present(rows);
}

void MacPlaybackPage::syncNotices()
{
    const std::optional<QString>& error = m_hub->error();
    m_error->present(error ? std::optional(sanitizedDisplayText(*error)) : std::nullopt);
    const QMap<MacHubModel::OutputControl, QString>& notices = m_hub->outputNotices();
    // A posted skip notice takes precedence over the general output issue. Notices for other
    // controls are not shown in this footer.
    const auto skipNotice = notices.constFind(MacHubModel::OutputControl::skip);
    m_footer->present(skipNotice != notices.cend() ? std::optional(*skipNotice) : m_hub->macOutputIssue(),
                      m_hub->outputIssueVersion());
}

// Runs at the end of each sync(), so the scope check is what keeps every new line or notice from
// starting another read. Only a changed pairing or a changed own origin cancels the old task and
// starts a new one; a failed read is therefore not repeated while both stay the same.
void MacPlaybackPage::restartWakeTask()
{
    const std::optional<HubState>& state = m_hub->state();
    const Scope scope{m_hub->pairing(), state ? state->you : std::nullopt};
    if (scope == m_wakeScope)
        return;
    m_wakeScope = scope;
    m_wakeTask.cancel();
    const QPointer<MacPlaybackPage> page(this);
    const QPointer<MacHubModel> hub(m_hub);
    // The lambda only passes its captures on as by-value arguments, so the coroutine holds its own
    // copies and does not depend on the lambda staying alive.
    m_wakeTask = AsyncTask::start("wake phrase", [page, hub](CancelToken token) { return loadWakeName(page, hub, token); });
}

// Works in three steps: clear the old setting, read the catalog, and deliver the result only if
// the page, the hub, the pairing and the origin are still those it was read for. Each early return
// after the clearing leaves the wake card hidden.
QCoro::Task<> MacPlaybackPage::loadWakeName(QPointer<MacPlaybackPage> page, QPointer<MacHubModel> hub,
                                            CancelToken token)
{
    if (!page || !hub || token.isCancelled())
        co_return;
    page->setWakeName(std::nullopt);
    const std::optional<HubClient> client = hub->client();
    const std::optional<HubState>& state = hub->state();
    if (!client || !state || !state->you)
        co_return;
    // Origin and pairing are copied before the wait, because the hub's state can change or vanish
    // while the coroutine is suspended.
    const QString origin = *state->you;
    const Pairing pairing = client->pairing();
    std::optional<Catalog> catalog;
    try {
        PairedOperation<Catalog> read = [origin](HubClient paired, CancelToken cancel) {
            return MacHubModel::fetchCatalog(paired, origin, cancel);
        };
        catalog = co_await hub->withPairedClient<Catalog>(*client, false, token, std::move(read));
    } catch (...) {
        // A failed or refused read counts as no catalog.
    }
    // The first thing after the wait, since either pointer may have become null by now. The token
    // comes from the task that restartWakeTask() cancels.
    if (token.isCancelled() || !page || !hub || hub->pairing() != pairing)
        co_return;
    const std::optional<HubState>& now = hub->state();
    // An absent origin counts as different, so a state that lost it drops the result as well.
    if (!now || now->you != origin)
        co_return;
    if (catalog && catalog->origin && *catalog->origin != origin)
        co_return;  // another machine's catalog
    page->setWakeName(catalog ? catalog->wakeNameEnabled : std::nullopt);
}

// An equal value returns early, so wakeNameChanged is sent only for real changes, and m_wakeName
// is already set when it goes out. The card follows the same rule as in sync(): it needs both a
// state and a value.
void MacPlaybackPage::setWakeName(const std::optional<bool>& wakeName)
{
    if (wakeName == m_wakeName)
        return;
    m_wakeName = wakeName;
    m_wakeCard->setVisible(m_hub->state().has_value() && wakeName.has_value());
    if (wakeName)
        m_wakeRow->present(*wakeName);
    Q_EMIT wakeNameChanged(wakeName);
}

// Reacts to later focus changes only; an ID that was set before is picked up by the first
// showEvent().
void MacPlaybackPage::followPanel(MacPanelState* panel)
{
    if (MacEnvironment::follow(m_panel, panel, this) && panel)
        connect(panel, &MacPanelState::focusIDChanged, this, &MacPlaybackPage::focusRequested);
}

// Does nothing while the panel is on another page. For any other ID the focus is cleared only if
// the picker holds it, so focus elsewhere is left alone.
void MacPlaybackPage::focusRequested()
{
    if (!m_panel || m_panel->page() != MacPanelPage::playback)
        return;
    if (m_panel->focusID() == RelayFocusID)
        m_relay->setFocus(Qt::OtherFocusReason);
    else if (m_relay->hasFocus())
        m_relay->clearFocus();
}

// Applies a focus request made before the page was first shown. It does so once, so hiding and
// showing the page again does not pull the focus back to the picker.
void MacPlaybackPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    focusRequested();
}
