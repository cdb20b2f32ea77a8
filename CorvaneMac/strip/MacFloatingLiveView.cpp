/*
 * Gathers the state of the hub, the talk controller, the prefs and the floating model into one
 * card state. Nearly every signal leads to refresh, which works everything out anew: it keys the
 * meter loop, derives status and cue, hands them to the card, aims the expiry timer and announces
 * a newly opened microphone. Phase changes take their own path, because a confirmation is seen
 * only by comparing a phase with the one before it; it stamps the time and starts a wait that ends
 * in another refresh.
 */
#include "strip/MacFloatingLiveView.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "home/MacPendingNotice.h"
#include "live/MacHubModel.h"
#include "platform/Clock.h"
#include "platform/ScreenReaderStatus.h"
#include "speaker/MacPanelMeterLoop.h"
#include "strip/MacFloatingModel.h"
#include "talk/MacPushToTalk.h"

#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace {

// Covers the phases in which the capture is getting ready or the message is being prepared.
// Recording counts only until the microphone is open, so attending and micOpen are never both true
// in one cue.
bool attending(MacTalkPhase phase, bool micOpen)
{
    return phase == MacTalkPhase::permission || phase == MacTalkPhase::opening || phase == MacTalkPhase::thinking
           || (phase == MacTalkPhase::recording && !micOpen);
}

// The text of the line this computer finished last, else of the newest recent line with text.
std::optional<QString> lastSpoken(const MacHubModel& hub)
{
    if (const std::optional<Line> finished = hub.localCompletedLine())
        return finished->text;
    for (const Line& line : hub.recent()) {
        if (!line.text.isEmpty())
            return line.text;
    }
    return std::nullopt;
}

}  // namespace

// The phase is seeded from the talk controller, so a view made while a message is being sent still
// recognises its confirmation. The glow model is declared before the meter loop, which takes a
// reference to it as it is built.
MacFloatingLiveView::MacFloatingLiveView(Models models, Services services,
                                         std::function<void(const MacFloatingContent::Targets&)> targets,
                                         QWidget* parent)
    : QWidget(parent)
    , m_models(models)
    , m_services(std::move(services))
    , m_meter(new MacPanelMeterLoop(m_glowVisuals, m_services.meterRoot, m_services.clock, m_services.sleeper, this))
    , m_content(new MacFloatingContent(
          m_models.model, std::move(targets), [clock = &m_services.clock] { return clock->uptime(); }, this))
    , m_alert(u"floating-announcement"_s)
    , m_phase(m_models.talk.phase())
{
    setObjectName(u"floatingLive"_s);
    m_pendingTimer.setSingleShot(true);
    connect(&m_pendingTimer, &QTimer::timeout, this, &MacFloatingLiveView::refresh);
    MacHubModel& hub = m_models.hub;
    for (const auto signal : {&MacHubModel::pairingChanged, &MacHubModel::stateChanged, &MacHubModel::recentChanged,
                              &MacHubModel::speakingChanged, &MacHubModel::localPlaybackChanged,
                              &MacHubModel::selectedMacSpeakerChanged, &MacHubModel::voiceCatalogChanged,
                              &MacHubModel::cachedVoiceNameChanged, &MacHubModel::pendingChanged})
        connect(&hub, signal, this, &MacFloatingLiveView::refresh);
    connect(&hub, &MacHubModel::reachableChanged, this, &MacFloatingLiveView::refresh);
    connect(&m_models.talk, &MacPushToTalk::phaseChanged, this, &MacFloatingLiveView::followPhase);
    connect(&m_models.talk, &MacPushToTalk::changed, this, &MacFloatingLiveView::refresh);
    connect(&m_models.prefs, &MacFloatingPrefs::pinnedChanged, this, &MacFloatingLiveView::refresh);
    connect(&m_models.prefs, &MacFloatingPrefs::sizeChanged, this, &MacFloatingLiveView::refresh);
    MacFloatingModel& model = m_models.model;
    for (const auto signal : {&MacFloatingModel::onScreenChanged, &MacFloatingModel::hoveringChanged,
                              &MacFloatingModel::keyChanged})
        connect(&model, signal, this, &MacFloatingLiveView::refresh);
    connect(m_meter, &MacPanelMeterLoop::glowContextChanged, this, &MacFloatingLiveView::refresh);
    MacEnvironment::observe(this, [this] {
        m_lowResource = MacEnvironment::value<MacLowResourceKey>(this);
        refresh();
    });
    // Fills the card once at the start, without waiting for a first signal.
    refresh();
}

MacFloatingLiveView::~MacFloatingLiveView()
{
    // Comes before the deletes, since a settle that resumes calls refresh, which uses both
    // children.
    m_settle.cancel();
    // Both watch the glow model, which goes before the children would.
    delete m_content;
    delete m_meter;
}

bool MacFloatingLiveView::glowEnabled() const
{
    const MacHubModel& hub = m_models.hub;
    const bool playing = hub.activeLocalPlayback(hub.localPlayback()).has_value();
    // Nothing reports a covered window here: on screen means shown and exposed.
    return MacPanelMeterLoop::meterActive(m_models.model.onScreen(), playing, hub.state());
}

MacFloatingStatus::Input MacFloatingLiveView::statusInput() const
{
    const MacHubModel& hub = m_models.hub;
    const MacPushToTalk& talk = m_models.talk;
    MacFloatingStatus::Input input;
    input.paired = hub.pairing().has_value();
    input.reachable = hub.reachable();
    input.phase = talk.phase();
    input.micOpen = micOpen();
    input.notice = talk.notice();
    // Without the glow no voice is passed on, even if the meter's context still holds one, so the
    // status does not say that this computer is speaking.
    input.speakingVoice = glowEnabled() ? m_meter->glowContext().voice : std::nullopt;
    // The function refers to the hub, so the input must not be used after the hub is gone.
    input.voiceDisplayName = [&hub](const QString& voice) { return hub.voiceLabel(voice); };
    if (hub.speaking())
        input.speakingText = hub.speaking()->text;
    input.lastSpoken = lastSpoken(hub);
    input.voiceName = hub.voiceDisplayName().name;
    return input;
}

// Only a step from sending to idle or notice counts as a confirmation; idle to notice, for
// example, stamps nothing. The phase is stored before the early return, so that each change is
// compared with the one just before it.
void MacFloatingLiveView::followPhase(MacTalkPhase phase)
{
    const bool confirmed = m_phase == MacTalkPhase::sending
                           && (phase == MacTalkPhase::idle || phase == MacTalkPhase::notice);
    m_phase = phase;
    if (!confirmed)
        return;
    m_confirmedAt = m_services.clock.uptime();
    // A running wait is cut short rather than dropped, and still adds its tick. With confirmations
    // at 0 and 0.3 seconds, the first wait ticks when it is cancelled at about 0.3 and the second
    // at about 1.0.
    m_settle.cancel();
    const auto body = [view = QPointer(this), sleeper = &m_services.sleeper](CancelToken token) {
        return settle(view, sleeper, std::move(token));
    };
    m_settle = AsyncTask::start("floating settle", body);
    refresh();
}

// A static coroutine that holds only a guarded pointer, so a pending wait neither keeps the view
// alive nor reaches into a deleted one.
QCoro::Task<> MacFloatingLiveView::settle(QPointer<MacFloatingLiveView> view, Sleeper* sleeper, CancelToken token)
{
    // The view, and with it the sleeper's promise to outlive it, may be gone before this starts.
    if (!view)
        co_return;
    try {
        co_await sleeper->sleep(SettleDelay, token);
    } catch (const CancellationError&) {
        // A newer confirmation took over; the tick still moves on.
    }
    // Checked again because the view may have been deleted during the wait.
    if (!view)
        co_return;
    ++view->m_settledTick;
    view->refresh();
}

bool MacFloatingLiveView::micOpen() const
{
    // The recording phase alone is not enough: until the recorder exists, the microphone counts as
    // still getting ready.
    return m_models.talk.phase() == MacTalkPhase::recording && m_models.talk.recorder();
}

MacPortraitCue MacFloatingLiveView::cue(double wallNow) const
{
    const MacTalkPhase phase = m_models.talk.phase();
    // The waiting look holds while a pending request has an expiry ahead, and also while a message
    // is being sent, whatever the hub lists.
    const bool pending = MacPendingNotice::nextExpiry(m_models.hub.pending(), wallNow).has_value()
                         || phase == MacTalkPhase::sending;
    return {micOpen(), attending(phase, micOpen()), pending, m_confirmedAt};
}

void MacFloatingLiveView::aimPendingTimer(double wallNow)
{
    // A request that expires with nothing else changing must still stop the waiting look.
    const std::optional<double> next = MacPendingNotice::nextExpiry(m_models.hub.pending(), wallNow);
    if (!next) {
        m_pendingTimer.stop();
        return;
    }
    // One shot is enough: firing calls refresh, which comes back here and aims at the next expiry
    // or stops the timer.
    m_pendingTimer.start(MacPendingNotice::timerInterval(*next, wallNow));
}

// Safe to call as often as signals arrive, since it computes the state from the models and keeps
// no partial updates.
void MacFloatingLiveView::refresh()
{
    const MacHubModel& hub = m_models.hub;
    const bool glow = glowEnabled();
    const bool speakingNow =
        MacPanelMeterLoop::speakingNow(hub.speaking().has_value(), hub.activeLocalPlayback(hub.localPlayback()));
    // Set before the context is read below, so a change that the key brings about at once already
    // shows in this pass.
    m_meter->setKey({glow && speakingNow, m_lowResource});

    const double wallNow = m_services.clock.wallSeconds();
    const MacGlowContext& context = m_meter->glowContext();
    MacFloatingContent::State state;
    state.status = MacFloatingStatus::derive(statusInput());
    state.cue = cue(wallNow);
    state.moving = !m_lowResource;
    // The context counts only while the glow is enabled, and it may carry no metadata.
    state.isOpening = glow && context.metadata && context.metadata->isOpening;
    state.size = m_models.prefs.size();
    state.pinned = m_models.prefs.pinned();
    state.hovering = m_models.model.hovering();
    state.key = m_models.model.key();
    // System uptime, the same clock as the confirmation time in the cue, so the two can be
    // compared. The wall time above is used for request expiries only.
    state.now = m_services.clock.uptime();
    state.interactiveGrip = true;
    state.liveClockVisible = m_models.model.onScreen();
    state.glowVisuals = &m_glowVisuals;
    state.glowEnabled = glow;
    m_content->setState(state);
    // Follows setState because the state carries the panel size and the card is centred by the
    // size it then has.
    placeContent();
    aimPendingTimer(wallNow);
    announceMicrophone(state.cue.micOpen, state.status.title);
}

// Speaks on the step from closed to open only, so the many refreshes during a recording stay
// silent. The title is then the listening status, as the same refresh derived it from the open
// microphone.
void MacFloatingLiveView::announceMicrophone(bool micOpen, const QString& title)
{
    const bool opened = micOpen && !m_micOpen;
    // Stored before the on-screen test: a microphone that opens while the panel is off screen is
    // not announced late when the panel appears.
    m_micOpen = micOpen;
    if (opened && m_models.model.onScreen() && m_alert.post(m_services.screenReader, title))
        Q_EMIT announced(title);
}

QSize MacFloatingLiveView::sizeHint() const
{
    return m_content->sizeHint();
}

void MacFloatingLiveView::resizeEvent(QResizeEvent*)
{
    placeContent();
}

void MacFloatingLiveView::placeContent()
{
    // The card keeps its size, centred in the window.
    QRect card(QPoint(), m_content->size());
    card.moveCenter(rect().center());
    m_content->move(card.topLeft());
}
