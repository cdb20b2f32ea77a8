/*
 * Lays out the panel's home column once, then keeps it current through one redraw, sync(), which
 * reads the hub, talk, attention and thread models and hands derived values to the child widgets.
 * Model and panel changes mostly reach it through scheduleSync(), while showing the page redraws
 * at once and then settles the focus. Caption following and the attention refresh run as
 * cancellable tasks, each guarded by an optional key that hiding empties, so the next show starts
 * afresh. The speaker picker is a child outside the column's layout, so the page has to place and
 * stack it by hand.
 */
#include "home/MacHomePage.h"

#include "attention/MacAttentionModel.h"
#include "attentionviews/MacNeedsYouEntry.h"
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassTokens.h"
#include "design/MacMotion.h"
#include "design/MacTransition.h"
#include "home/MacInboxPreviewSection.h"
#include "home/MacPendingNotice.h"
#include "home/MacPinnedControlsRow.h"
#include "home/MacPlaybackHeading.h"
#include "home/MacSpeakerPickerPopup.h"
#include "home/MacSpeakerSection.h"
#include "home/detail/HomeTabs.h"
#include "home/detail/NoticeSlot.h"
#include "hub/DisplayText.h"
#include "hub/HubError.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "speaker/MacCaptionArea.h"
#include "speaker/MacCaptionModel.h"
#include "speaker/MacCaptionSource.h"
#include "speaker/MacGlowEnvironmentKeys.h"
#include "talk/MacPushToTalk.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadsModel.h"
#include "update/UpdateAvailability.h"
#include "update/UpdateEnvironmentKeys.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int SideMargin = 16;
constexpr int TopMargin = 14;
constexpr int TopSpacing = 10;
constexpr int TopBottomWithCaptions = 2;
constexpr int TopBottomWithout = 6;
constexpr int CaptionBottom = 4;
constexpr qreal CaptionGutter = 10;
constexpr int PinnedBottom = 8;
constexpr int PreviewSides = 12;
constexpr int PreviewTop = 8;
constexpr int PreviewBottom = 6;
constexpr int SpeakerNoticeBottom = 6;
constexpr int FooterSides = 12;
constexpr int FooterTop = 2;
constexpr int FooterBottom = 10;
constexpr qreal FooterSpacing = 6;
constexpr int PickerSides = 12;
// Distance from the bottom of the page to the bottom edge of the picker's card; the popup's shadow
// reaches into it.
constexpr int PickerBottom = 44;
// The speaker picker rises this far as it fades in, and sinks as far as it fades out.
constexpr MacTransitionLook PickerAway{1, {0.5, 0.5}, 6};

// A redirected focus request comes back to answerFocus() under this identifier, so it must also
// stay in TabIdentifiers, or the redirect would end without a focused tab.
const QString HealthTab = u"home-health"_s;
const QStringList TabIdentifiers{u"home-threads"_s, u"home-attention"_s, u"home-health"_s, u"home-settings"_s};

// The one-point line above the thread preview, in the glass hairline colour.
class PreviewHairline final : public QWidget {
public:
    explicit PreviewHairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MacGlassTokens& tokens = MacGlassTokens::resolve(this);
        QPainter(this).fillRect(rect(), withOpacity(QColor(tokens.hairlineInk), tokens.hairlineOpacity));
    }
};

// A nearly clear layer over the page that takes the clicks beside the speaker picker.
class PickerBackdrop final : public QWidget {
public:
    PickerBackdrop(std::function<void()> pressed, QWidget* parent) : QWidget(parent), m_pressed(std::move(pressed))
    {
        setObjectName(u"speaker-picker-backdrop"_s);
        MacInteractiveRegions::setInteractive(this);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.001F)); }
    void mousePressEvent(QMouseEvent* event) override
    {
        // An accepted press ends here and is not passed on to the page, the backdrop's parent.
        event->accept();
        // The callback only changes panel state. The backdrop is removed by a later redraw, and
        // then through deleteLater(), so it outlives its own mouse handler.
        m_pressed();
    }

private:
    std::function<void()> m_pressed;
};

}  // namespace

// The widgets must exist before anything can redraw: sync() and followEnvironment() dereference
// them without checks, which is why buildColumn() comes before the connections and the environment
// observer.
MacHomePage::MacHomePage(MacHubModel* hub, MacPushToTalk* talk, MacAttentionModel* attention,
                         MacThreadsModel* threads, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_talk(talk)
    , m_attention(attention)
    , m_threads(threads)
    , m_captions(new MacCaptionModel(this))
{
    setObjectName(u"home-page"_s);
    m_sync.setSingleShot(true);
    m_sync.setInterval(0);
    connect(&m_sync, &QTimer::timeout, this, &MacHomePage::sync);
    buildColumn();

    // The braced list deduces a single element type, so a signal can join it only if its signature
    // matches the others; the rest need a connect() of their own.
    for (const auto changed :
         {&MacHubModel::pairingChanged, &MacHubModel::stateChanged, &MacHubModel::errorChanged,
          &MacHubModel::sessionsChanged, &MacHubModel::recentChanged, &MacHubModel::speakingChanged,
          &MacHubModel::localPlaybackChanged, &MacHubModel::outputNoticesChanged, &MacHubModel::pendingChanged,
          &MacHubModel::voiceCatalogChanged, &MacHubModel::expiredLeaseChanged, &MacHubModel::selectedMacSpeakerChanged})
        connect(hub, changed, this, &MacHomePage::scheduleSync);
    connect(hub, &MacHubModel::reachableChanged, this, &MacHomePage::scheduleSync);
    connect(hub, &MacHubModel::listeningReleaseUnconfirmedChanged, this, &MacHomePage::scheduleSync);
    connect(hub, &MacHubModel::outputIssueVersionChanged, this, &MacHomePage::scheduleSync);
    connect(hub, &MacHubModel::pairingGenerationChanged, this, &MacHomePage::scheduleSync);
    connect(talk, &MacPushToTalk::changed, this, &MacHomePage::scheduleSync);
    // Handled on the signal itself, not through the timer, because a short phase could be over by
    // the next redraw.
    connect(talk, &MacPushToTalk::phaseChanged, this, &MacHomePage::phaseChanged);
    connect(attention, &MacAttentionModel::needsChanged, this, &MacHomePage::scheduleSync);
    connect(attention, &MacAttentionModel::approvalsChanged, this, &MacHomePage::scheduleSync);
    connect(attention, &MacAttentionModel::loadedChanged, this, &MacHomePage::scheduleSync);
    connect(&threads->history(), &MacThreadHistoryModel::changed, this, &MacHomePage::scheduleSync);
    MacEnvironment::observe(this, [this] { followEnvironment(); });
    // Fills the widgets and the derived getters before the constructor returns, and takes the
    // place of a redraw queued by the lines above.
    sync();
}

// Once the base destructor runs, virtual calls no longer reach this class's hideEvent(), so the
// tasks are cancelled here too. Their bodies hold QPointers to the models and not the page itself.
MacHomePage::~MacHomePage()
{
    m_captionTask.cancel();
    m_attentionTask.cancel();
}

// Reachability is tested first: with the hub out of reach and no recipients either, the answer is
// the hub text.
std::optional<QString> MacHomePage::talkUnavailableText(const MacHubModel& hub, const MacPushToTalk& talk)
{
    if (!hub.reachable())
        return localized("Hub unavailable", "MacPolish");
    if (talk.eligibleRecipients().isEmpty())
        return localized("No available recipient", "MacPolish");
    return std::nullopt;
}

// The order matters only for the two redirects, which are tried before the tab list. "home-talk"
// with a talk obstacle, or "connection" with the hub out of reach, gives a redirect;
// "home-attention" gives a focus. "home-talk" while talking is possible matches nothing and gives
// an empty answer, which focusRequested() takes as a reason to clear the tabs' focus.
MacHomePage::FocusAnswer MacHomePage::answerFocus(const std::optional<QString>& request, bool reachable,
                                                  const std::optional<QString>& talkUnavailable)
{
    if (request == u"home-talk"_s && talkUnavailable)
        return {HealthTab, std::nullopt};
    if (request == u"connection"_s && !reachable)
        return {HealthTab, std::nullopt};
    if (request && TabIdentifiers.contains(*request))
        return {std::nullopt, request};
    return {};
}

// The rejected-token case is recognised by comparing texts, so it works only while the hub's error
// holds exactly what localizedDescription() returns.
bool MacHomePage::showsHubError(const std::optional<QString>& error, bool reachable)
{
    return error && (reachable || *error == HubError::unauthorized().localizedDescription());
}

// Worked out from the panel's present state on each call, and false as long as the environment has
// supplied no panel.
bool MacHomePage::pageInFront() const
{
    return m_panel && m_panel->visible() && !m_panel->occluded() && m_panel->page() == MacPanelPage::home
        && !m_panel->sheet();
}

// Defined here because the header only forward-declares the popup class, and QPointer needs the
// complete type to convert to it.
MacSpeakerPickerPopup* MacHomePage::picker() const
{
    return m_picker;
}

// The order of the add calls is the order on screen, from top to bottom. Only the caption area and
// its spacer have a stretch, so they take the spare height.
void MacHomePage::buildColumn()
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_top = new QWidget(this);
    auto* top = new QVBoxLayout(m_top);
    top->setContentsMargins(SideMargin, TopMargin, SideMargin, TopBottomWithCaptions);
    top->setSpacing(TopSpacing);
    m_heading = new MacPlaybackHeading(*m_hub, *m_talk, m_top);
    top->addWidget(m_heading);
    // The notice slots need a layout to work in, so they are optionals filled here; code that
    // dereferences them relies on buildColumn() having run.
    m_release.emplace(top, QMargins(), NoticeSlot::Motion::pageSpring);
    m_pending = new MacPendingNotice(m_hub->clock(), m_top);
    top->addWidget(m_pending);
    m_needsYouSlot = new QWidget(m_top);
    m_needsYouSlot->setObjectName(u"home-needs-you-slot"_s);
    new QVBoxLayout(m_needsYouSlot);
    m_needsYouSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_needsYouSlot->layout()->addWidget(new MacNeedsYouEntry(m_attention, m_threads, m_needsYouSlot));
    top->addWidget(m_needsYouSlot);
    m_error.emplace(top, QMargins(), NoticeSlot::Motion::pageSpring);
    m_column->addWidget(m_top);

    m_captionArea = new MacCaptionArea(m_captions, this);
    m_captionArea->setGutter(CaptionGutter);
    m_captionArea->setContentsMargins(0, 0, 0, CaptionBottom);
    m_column->addWidget(m_captionArea, 1);
    // Stands in for the caption area when captions are off, with the same stretch, so the pinned
    // controls and everything below them stay at the bottom. sync() shows it exactly when captions
    // are not wanted.
    m_captionSpacer = new QWidget(this);
    m_captionSpacer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_column->addWidget(m_captionSpacer, 1);

    m_pinned = new MacPinnedControlsRow(*m_hub, *m_talk, [this](MacPanelLayout layout) { selectLayout(layout); }, this);
    auto* pinned = new QHBoxLayout;
    pinned->setContentsMargins(SideMargin, 0, SideMargin, PinnedBottom);
    pinned->addWidget(m_pinned);
    m_column->addLayout(pinned);

    m_previewBlock = new QWidget(this);
    m_previewBlock->setObjectName(u"home-preview"_s);
    auto* preview = new QVBoxLayout(m_previewBlock);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->setSpacing(0);
    preview->addWidget(new PreviewHairline(m_previewBlock));
    m_previewSection = new MacInboxPreviewSection([this](const SessionCard& card) { openRow(card); }, m_previewBlock);
    auto* inset = new QVBoxLayout;
    inset->setContentsMargins(PreviewSides, PreviewTop, PreviewSides, PreviewBottom);
    inset->addWidget(m_previewSection);
    preview->addLayout(inset);
    m_column->addWidget(m_previewBlock);

    m_speaker.emplace(m_column, QMargins(SideMargin, 0, SideMargin, SpeakerNoticeBottom), NoticeSlot::Motion::pageSpring);
    m_column->addWidget(buildFooter());
}

QWidget* MacHomePage::buildFooter()
{
    m_footer = new QWidget(this);
    m_footer->setObjectName(u"home-footer"_s);
    MacInteractiveRegions::setInteractive(m_footer);
    auto* row = new QHBoxLayout(m_footer);
    row->setContentsMargins(FooterSides, FooterTop, FooterSides, FooterBottom);
    m_speakerSection = new MacSpeakerSection(m_hub, m_footer);
    m_tabs = new HomeTabs(m_footer);
    row->addWidget(m_speakerSection, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_tabs, 0, Qt::AlignVCenter);
    // The observer is registered on the footer, which also owns the row it captures, so the
    // spacing follows the environment's scale.
    MacEnvironment::observe(m_footer, [footer = m_footer, row] {
        const MacControlEnvironment environment = MacControlEnvironment::of(footer);
        row->setSpacing(qRound(environment.scaled(FooterSpacing)));
    });
    return m_footer;
}

// Signals are connected only when follow() returns true and the object exists. Connecting on every
// environment change would stack duplicate connections and run the slots several times per signal.
void MacHomePage::followEnvironment()
{
    m_lowResource = MacEnvironment::value<MacLowResourceKey>(this);
    m_tabs->setUpdates(MacEnvironment::value<UpdateAvailabilityKey>(this));
    if (MacEnvironment::follow(m_appearance, MacEnvironment::value<MacAppearancePreferencesKey>(this).data(), this)
        && m_appearance)
        connect(m_appearance, &MacAppearancePreferences::flagChanged, this, &MacHomePage::scheduleSync);
    if (MacEnvironment::follow(m_panel, MacEnvironment::value<MacPanelStateKey>(this).data(), this) && m_panel) {
        for (const auto changed : {&MacPanelState::visibleChanged, &MacPanelState::occludedChanged,
                                   &MacPanelState::pinChanged, &MacPanelState::pointerInsideChanged,
                                   &MacPanelState::speakerPickerOpenChanged})
            connect(m_panel, changed, this, &MacHomePage::scheduleSync);
        connect(m_panel, &MacPanelState::entriesChanged, this, &MacHomePage::scheduleSync);
        connect(m_panel, &MacPanelState::sheetChanged, this, &MacHomePage::scheduleSync);
        // Answered directly, whereas the panel's other signals connected here only queue a redraw.
        connect(m_panel, &MacPanelState::focusIDChanged, this, &MacHomePage::focusRequested);
    }
    // Needed even when both objects stay the same, because sync() also uses the low-resource flag
    // and reads the glow values from the environment.
    scheduleSync();
}

void MacHomePage::scheduleSync()
{
    // start() on a running timer would restart it; the check leaves the redraw that is already
    // queued in place.
    if (!m_sync.isActive())
        m_sync.start();
}

void MacHomePage::sync()
{
    // A direct call does the queued redraw's work, so the timer is stopped. Stopping it first also
    // means that a change signalled during this redraw can queue a new one.
    m_sync.stop();
    m_talkUnavailable = talkUnavailableText(*m_hub, *m_talk);
    const bool inFront = pageInFront();
    const bool moving = !m_lowResource;
    const std::optional<QString> glowVoice = MacEnvironment::value<GlowVoiceKey>(this);
    const std::optional<MacMeterMetadata> glowMetadata = MacEnvironment::value<GlowMetadataKey>(this);
    const QList<SessionCard> rows = m_threads->history().displayRows(m_hub->sessions());

    MacPlaybackHeading::Inputs heading;
    heading.status = MacStripStatus::live(*m_hub, *m_talk, glowVoice, glowMetadata);
    heading.portraitVisible = inFront;
    heading.moving = moving;
    heading.talkUnavailable = m_talkUnavailable;
    heading.extraSessions = rows;
    heading.machines = m_threads->history().machines();
    m_heading->present(std::move(heading));
    m_pinned->present({inFront, moving, m_talkUnavailable});

    syncNotices();
    // Without an appearance object the captions are shown.
    const bool showCaptions = !m_appearance || m_appearance->showCaptions();
    setPartShown(m_captionArea, showCaptions);
    m_captionSpacer->setVisible(!showCaptions);
    m_top->layout()->setContentsMargins(SideMargin, TopMargin, SideMargin,
                                        showCaptions ? TopBottomWithCaptions : TopBottomWithout);
    const bool opening = glowMetadata && glowMetadata->isOpening;
    m_captionArea->setOpening(opening);
    m_captionArea->setVoiceName(m_hub->voiceDisplayName().name);
    followOpening(opening);

    const std::optional<HubState>& state = m_hub->state();
    // Must be set before followCaptions(), which reads it. The captions have to be wanted, the
    // page in front, a local playback active and the hub's state known and not muted; while no
    // state has arrived yet, they stay inactive.
    m_captionsActive = showCaptions && inFront && m_hub->activeLocalPlayback(m_hub->localPlayback()) && state
        && !state->muted;
    followCaptions();

    // The badge adds both lists: 2 needs and 1 pending approval give 3.
    m_tabs->setAttentionCount(int(m_attention->needs().size() + m_attention->pendingApprovals().size()));
    syncPreview();
    const bool pinnedView = m_panel && m_panel->pinPresentation().pinnedWithoutSheet;
    setPartShown(m_footer, !pinnedView);
    syncPicker();
    // Redraws also happen while the page is hidden. A refresh started then would set the key, and
    // the next show would find it set and start none.
    if (isVisible())
        refreshAttention();
}

void MacHomePage::setPartShown(QWidget* part, bool shown)
{
    MacTransition::of(part, MacMotion::spring()).setShown(shown, !m_lowResource);
}

void MacHomePage::syncNotices()
{
    const bool moving = !m_lowResource;
    m_release->present(m_hub->listeningReleaseUnconfirmed()
                           ? std::optional(localized("Couldn’t tell the hub you finished talking. The voice resumes by "
                                                     "itself shortly.",
                                                     "MacTalkDelivery"))
                           : std::nullopt,
                       0, moving);
    m_pending->setPending(m_hub->pending());
    const double now = m_hub->clock().wallSeconds();
    const MacPendingNotice::Counts live = MacPendingNotice::counts(m_hub->pending(), now);
    // Shown by the counts for this moment and not by whether the pending list is empty; a single
    // approval or secret is enough.
    setPartShown(m_pending, live.approvals + live.secrets > 0);
    m_needsYouSlot->setVisible(!m_attention->pendingApprovals().isEmpty());
    const std::optional<QString>& error = m_hub->error();
    // showsHubError() is false without an error, so the text is dereferenced only when there is
    // one.
    m_error->present(showsHubError(error, m_hub->reachable()) ? std::optional(sanitizedDisplayText(*error)) : std::nullopt,
                     0, moving);
    // An entry for the speaker control brings the notice in; without one the slot is given nothing
    // to show.
    const auto speaker = m_hub->outputNotices().constFind(MacHubModel::OutputControl::speaker);
    m_speaker->present(speaker != m_hub->outputNotices().cend() ? std::optional(*speaker) : std::nullopt, 0, moving);
}

void MacHomePage::syncPreview()
{
    const QList<SessionCard> rows = m_threads->history().displayRows(m_hub->sessions());
    QList<SessionCard> needing;
    for (const InboxThread& item : m_attention->needs())
        needing.append(m_attention->sessionCard(item, rows));
    const std::optional<SessionCard> speaking =
        speakingCard(*m_hub, MacEnvironment::value<GlowMetadataKey>(this), rows);
    m_preview = MacInboxPreview::build(rows, needing, speaking, PreviewPerKind, PreviewTotal,
                                       m_hub->mergedSessions(rows));
    m_previewSection->present(m_preview);
    // These are two separate conditions: pinnedView takes the preview away, while pin() alone only
    // takes its mouse input, so the block can be on screen and still ignore clicks.
    const bool pinnedView = m_panel && m_panel->pinPresentation().pinnedWithoutSheet;
    const bool pinned = m_panel && m_panel->pin();
    setPartShown(m_previewBlock, !pinnedView && !m_preview.sections.isEmpty());
    m_previewBlock->setAttribute(Qt::WA_TransparentForMouseEvents, pinned);
    // Comes after present(), so rows created in this redraw get the flag as well; findChildren()
    // reaches nested widgets too.
    for (QWidget* row : m_previewBlock->findChildren<QWidget*>())
        row->setAttribute(Qt::WA_TransparentForMouseEvents, pinned);
    MacInteractiveRegions::setInteractive(m_previewBlock, !pinned);
}

void MacHomePage::syncPicker()
{
    // The panel's open flag is not enough. Pinning the panel, or losing the hub or its state,
    // removes the picker without clearing the flag, so it returns once the other conditions hold
    // again.
    const bool shown = m_panel && !m_panel->pin() && m_panel->speakerPickerOpen() && m_hub->reachable()
        && m_hub->state().has_value();
    if (!shown) {
        // A choice closes the picker from inside a row's click: the popup goes later.
        if (m_picker)
            MacTransition::of(m_picker, MacMotion::spring(), PickerAway).dismiss(!m_lowResource);
        if (m_backdrop) {
            // Hidden at once, so the page takes clicks again while the popup is still fading out.
            m_backdrop->hide();
            m_backdrop->deleteLater();
        }
        // Both pointers are dropped now although the objects may live a little longer. Reopening
        // during the fade then builds a new pair, and layoutPicker() no longer moves the popup
        // that is leaving.
        m_picker = nullptr;
        m_backdrop = nullptr;
        return;
    }
    if (!m_picker) {
        m_backdrop = new PickerBackdrop([this] { closePicker(); }, this);
        m_picker = new MacSpeakerPickerPopup(m_hub, this);
        connect(m_picker, &MacSpeakerPickerPopup::pressedOutside, this, &MacHomePage::closePicker);
        // A child created after its parent is on screen stays hidden until it is shown explicitly.
        m_backdrop->show();
        // The popup starts out hidden, so setShown() has a change to animate.
        m_picker->hide();
        MacTransition::of(m_picker, MacMotion::spring(), PickerAway).setShown(true, !m_lowResource);
    }
    layoutPicker();
}

// The size hint includes the shadow room, which is taken off to place the card and added back for
// the widget. With a hint of 240, room of 20 above and below and a page 500 high, the card is 200
// high and starts at 500 - 44 - 200 = 256; the popup itself starts at 236 and is 240 high.
void MacHomePage::layoutPicker()
{
    if (!m_picker)
        return;
    // Used without a check of its own, because syncPicker() sets and clears the backdrop together
    // with the picker.
    m_backdrop->setGeometry(rect());
    // Raised before the popup, so the popup ends up on top and gets the clicks on its own rows.
    m_backdrop->raise();
    const QMargins room = MacSpeakerPickerPopup::shadowRoom();
    const int width = std::min(MacSpeakerPickerPopup::MaximumWidth, this->width() - 2 * PickerSides);
    const QSize card(width, m_picker->sizeHint().height() - room.top() - room.bottom());
    const QRect place(PickerSides, height() - PickerBottom - card.height(), card.width(), card.height());
    m_picker->setGeometry(place.marginsAdded(room));
    m_picker->raise();
}

// Changes only the panel's flags. The popup goes when speakerPickerOpenChanged has queued a redraw
// and syncPicker() finds the flag off.
void MacHomePage::closePicker()
{
    if (!m_panel)
        return;
    m_panel->setSpeakerPickerOpen(false);
    m_panel->setSpeakersExpanded(false);
}

void MacHomePage::followCaptions()
{
    // Only while shown: hiding ends the source, showing starts it again.
    if (!isVisible() || m_captionKey == m_captionsActive)
        return;
    // An empty key equals neither true nor false, so the first redraw after a show gets here even
    // if captions are inactive; later ones do so only when the value flips.
    m_captionKey = m_captionsActive;
    m_captionTask.cancel();
    if (!m_captionsActive) {
        m_captions->setSource(std::nullopt, std::nullopt);
        return;
    }
    // Read once per start and copied into the task: another source in the environment takes effect
    // the next time the captions start.
    const MacCaptionSource source = MacEnvironment::value<MacCaptionSourceKey>(this);
    m_captionTask = AsyncTask::start("caption source", [model = QPointer(m_captions), source](CancelToken token) {
        return MacCaptionModel::followSource(model, source, std::move(token));
    });
}

void MacHomePage::followOpening(bool opening)
{
    // The model ends the opening hold itself at a clear: only a change of the flag, or the page
    // coming on screen, starts it again.
    if (!isVisible() || m_openingWritten == opening)
        return;
    m_openingWritten = opening;
    m_captions->setOpeningActive(opening);
}

// Redraws are frequent, so the pairing generation serves as a key: only the first visible redraw
// of a generation starts a task. The key is set before the task finishes, so later redraws do not
// repeat it.
void MacHomePage::refreshAttention()
{
    const qint64 generation = m_hub->pairingGeneration();
    if (m_attentionKey == generation)
        return;
    m_attentionKey = generation;
    m_attentionTask.cancel();
    m_attentionTask = AsyncTask::start("attention refresh", [attention = QPointer(m_attention)](CancelToken token) {
        // The model and token are passed as parameters, not captured: a coroutine keeps its
        // parameters in its own frame, whereas captures would be gone with the temporary lambda
        // while the refresh is suspended.
        return [](QPointer<MacAttentionModel> model, CancelToken cancel) -> QCoro::Task<> {
            // Showing the page again resets the key and starts another task, which ends here if
            // the model is already loaded.
            if (!model || cancel.isCancelled() || model->loaded())
                co_return;
            co_await model->refresh(cancel);
        }(attention, std::move(token));
    });
}

void MacHomePage::focusRequested()
{
    if (!m_panel || m_panel->page() != MacPanelPage::home)
        return;
    // Talk availability is worked out afresh, since m_talkUnavailable may be out of date until the
    // queued redraw has run.
    const FocusAnswer answer =
        answerFocus(m_panel->focusID(), m_hub->reachable(), talkUnavailableText(*m_hub, *m_talk));
    // The redirect goes back to the panel, whose focusIDChanged calls this method again;
    // "home-health" is then a tab identifier and receives the focus.
    if (answer.redirect) {
        m_panel->setFocusID(answer.redirect);
        return;
    }
    if (answer.focus) {
        m_tabs->tab(*answer.focus)->setFocus(Qt::OtherFocusReason);
        return;
    }
    // With no answer, only a focused tab loses its focus; a focused widget elsewhere on the page
    // keeps it.
    for (QWidget* tab : m_tabs->tabs()) {
        if (tab->hasFocus())
            tab->clearFocus();
    }
}

// Steps in only while the hub is out of reach and no widget inside the page has the window's
// focus. It runs after focusRequested(), so a tab that was just given the focus keeps it.
void MacHomePage::proposeDefaultFocus()
{
    const QWidget* focused = window()->focusWidget();
    if (!m_hub->reachable() && (!focused || !isAncestorOf(focused)))
        m_tabs->tab(HealthTab)->setFocus(Qt::OtherFocusReason);
}

void MacHomePage::phaseChanged()
{
    const MacTalkPhase phase = m_talk->phase();
    if (m_appearance && (phase == MacTalkPhase::choose || phase == MacTalkPhase::sending))
        m_appearance->markFaceHintDone();
}

// The choice is stored before the panel collapses into the pill. Without an appearance object
// nothing happens, not even the collapse.
void MacHomePage::selectLayout(MacPanelLayout layout)
{
    if (!m_appearance)
        return;
    m_appearance->setPanelLayout(layout);
    if (layout == MacPanelLayout::pill && m_panel)
        m_panel->hooks().collapse();
}

void MacHomePage::openRow(const SessionCard& card)
{
    // Selected before the page opens, so the thread page finds the selection in place.
    m_threads->select(card);
    if (m_panel)
        m_panel->open(MacPanelPage::thread, u"home-inbox"_s);
}

void MacHomePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The page already counts as visible here, so this redraw starts the caption and attention
    // work that hidden redraws skip.
    sync();
    focusRequested();
    proposeDefaultFocus();
}

void MacHomePage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Cancelled before the source is cleared below. m_captionsActive keeps its last value; the
    // emptied key is what makes the next visible redraw act on it again.
    m_captionTask.cancel();
    m_captionKey.reset();
    m_openingWritten.reset();
    m_captions->setSource(std::nullopt, std::nullopt);
    m_attentionTask.cancel();
    m_attentionKey.reset();
}

void MacHomePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPicker();
}

bool MacHomePage::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The picker lies over the page, outside its layout: when it asks for another size (its
    // rows fold or unfold), it is placed again at once.
    if (event->type() == QEvent::LayoutRequest)
        layoutPicker();
    return handled;
}
