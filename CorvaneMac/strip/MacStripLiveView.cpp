/*
 * Turns the state of the hub, the talk controller and the strip model into one content value and
 * hands it to the content view. Control runs from a change signal to sync(), which builds the
 * content, applies it and then announces a changed label. Building is not a pure read: it also
 * sets the meter loop's key and writes the glow environment, and what the meter then measures
 * comes back as another scheduled sync. Clicks go out through the actions in the content, and
 * control regions through the strip model's hooks.
 */
#include "strip/MacStripLiveView.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "live/MacHubModel.h"
#include "platform/Clock.h"
#include "speaker/MacGlowVisualModel.h"
#include "speaker/MacHeadingIcons.h"
#include "speaker/MacHeadingText.h"
#include "speaker/MacMuteToggle.h"
#include "speaker/MacPanelMeterLoop.h"
#include "strip/MacStripContentView.h"
#include "strip/MacFloatingWindow.h"
#include "strip/MacStripController.h"
#include "strip/MacStripModel.h"
#include "talk/MacPushToTalk.h"

#include <QStackedLayout>

#include <utility>

using namespace Qt::StringLiterals;

MacStripLiveView::MacStripLiveView(Models models, Services services, Inputs inputs,
                                   std::unique_ptr<MacGlowVisualModel> glowVisuals, QWidget* parent)
    : QWidget(parent)
    , m_models(models)
    , m_services(services)
    , m_inputs(std::move(inputs))
    , m_glowVisuals(glowVisuals.release())
    , m_alert(u"strip-announcement"_s)
{
    // Ownership passes from the released unique_ptr to this widget.
    m_glowVisuals->setParent(this);
    setObjectName(u"stripLive"_s);
    m_meter = new MacPanelMeterLoop(*m_glowVisuals, m_inputs.meterRoot, m_services.clock, m_services.sleeper, this);
    const Clock& clock = m_services.clock;
    m_view = new MacStripContentView([&clock] { return clock.uptime(); },
                                     [this](const QList<QRectF>& regions) { reportRegions(regions); }, this);
    (new QStackedLayout(this))->addWidget(m_view);
    m_sync.setSingleShot(true);
    // A zero interval fires once the event loop is reached again, so five hub signals raised in
    // one turn cost one evaluation.
    m_sync.setInterval(0);
    connect(&m_sync, &QTimer::timeout, this, &MacStripLiveView::sync);

    MacHubModel& hub = m_models.hub;
    for (const auto changed :
         {&MacHubModel::pairingChanged, &MacHubModel::pairingToConfirmChanged, &MacHubModel::stateChanged,
          &MacHubModel::sessionsChanged, &MacHubModel::recentChanged, &MacHubModel::speakingChanged,
          &MacHubModel::localPlaybackChanged, &MacHubModel::outputNoticesChanged, &MacHubModel::voiceCatalogChanged,
          &MacHubModel::selectedMacSpeakerChanged, &MacHubModel::cachedVoiceNameChanged})
        connect(&hub, changed, this, &MacStripLiveView::scheduleSync);
    connect(&hub, &MacHubModel::reachableChanged, this, &MacStripLiveView::scheduleSync);
    connect(&hub, &MacHubModel::changingSpeakerChanged, this, &MacStripLiveView::scheduleSync);
    connect(&hub, &MacHubModel::skippingChanged, this, &MacStripLiveView::scheduleSync);
    connect(&hub, &MacHubModel::outputIssueVersionChanged, this, &MacStripLiveView::scheduleSync);
    connect(&m_models.talk, &MacPushToTalk::changed, this, &MacStripLiveView::scheduleSync);
    // The window's own state is shown at once: a click may follow the pointer's arrival.
    MacStripModel& model = m_models.model;
    connect(&model, &MacStripModel::onScreenChanged, this, &MacStripLiveView::sync);
    connect(&model, &MacStripModel::hoveringChanged, this, &MacStripLiveView::sync);
    connect(&model, &MacStripModel::keyChanged, this, &MacStripLiveView::sync);
    connect(&model, &MacStripModel::pinnedChanged, this, &MacStripLiveView::sync);
    // Scheduled rather than direct, so a context change raised while build() sets the meter's key
    // cannot re-enter sync().
    connect(m_meter, &MacPanelMeterLoop::glowContextChanged, this, &MacStripLiveView::scheduleSync);
    MacEnvironment::observe(this, [this] {
        m_lowResource = MacEnvironment::value<MacLowResourceKey>(this);
        scheduleSync();
    });
    // Evaluates at once, so content() and the content view are filled when the constructor
    // returns.
    sync();
}

MacStripLiveView::~MacStripLiveView()
{
    m_muteTask.cancel();
}

const MacGlowContext& MacStripLiveView::glowContext() const
{
    return m_meter->glowContext();
}

void MacStripLiveView::setExtraSessions(QList<SessionCard> sessions)
{
    m_inputs.extraSessions = std::move(sessions);
    scheduleSync();
}

void MacStripLiveView::setMachines(QList<MachineInfo> machines)
{
    m_inputs.machines = std::move(machines);
    scheduleSync();
}

QSize MacStripLiveView::sizeHint() const
{
    return MacStripController::StripSize.toSize();
}

void MacStripLiveView::scheduleSync()
{
    // A pending evaluation reads the newest state when it runs, so further requests need not
    // restart the timer.
    if (!m_sync.isActive())
        m_sync.start();
}

void MacStripLiveView::sync()
{
    // This evaluation covers whatever was pending, so a direct call does not lead to a second one
    // for the same changes.
    m_sync.stop();
    m_content = build();
    m_view->apply(m_content);
    announce(m_content.status);
}

MacStripContent MacStripLiveView::build()
{
    MacHubModel& hub = m_models.hub;
    const MacPushToTalk& talk = m_models.talk;
    const MacStripModel& model = m_models.model;
    const std::optional<MacLocalPlayback> playback = hub.activeLocalPlayback(hub.localPlayback());
    const bool glowEnabled = MacPanelMeterLoop::meterActive(model.onScreen(), playback.has_value(), hub.state());
    const bool speakingNow = MacPanelMeterLoop::speakingNow(hub.speaking().has_value(), playback);
    // The loop needs both conditions: with playback active but nothing speaking, glowEnabled can
    // be true while the key's first value is false.
    m_meter->setKey({glowEnabled && speakingNow, m_lowResource});
    // The waveform and the face follow the strip's own glow.
    m_meter->writeGlowEnvironment(this, glowEnabled);

    MacStripContent content;
    // One merged list serves both the status text and the icons, so the two cannot disagree about
    // the sessions.
    const QList<SessionCard> merged = hub.mergedSessions(m_inputs.extraSessions);
    content.status = status(glowEnabled, merged);
    content.icons = MacHeadingIcons::make(content.status, hub, {}, m_inputs.machines, merged);
    content.muted = hub.state() && hub.state()->muted;
    content.canMute = MacMuteToggle::canMute(hub);
    // Asked for once, so that canSkip and the skip action set further down come from the same
    // answer.
    const std::optional<std::function<void()>> skip = hub.skipAction();
    content.canSkip = skip.has_value();
    content.skipUnavailable = hub.macOutputIssue();
    content.hasOutputNotice = MacStripStatus::outputNotice(hub).has_value();

    const MacTalkPhase phase = talk.phase();
    // The recording phase alone is not enough: until a recorder exists the microphone counts as
    // closed, and the face shows neither an open microphone nor attending.
    const bool micOpen = phase == MacTalkPhase::recording && talk.recorder();
    content.talk = MacStripTalk::make(phase, micOpen, m_inputs.canTalk());
    const bool attending =
        phase == MacTalkPhase::permission || phase == MacTalkPhase::opening || phase == MacTalkPhase::thinking;
    content.cue = {micOpen, attending, false, std::nullopt};
    content.moving = !m_lowResource;
    content.now = m_services.clock.uptime();
    content.hovering = model.hovering();
    content.key = model.key();
    content.pinned = model.pinned();
    // The strip always shows the moving portrait; its clock runs while the strip is on screen.
    content.liveClockVisible = model.onScreen();
    content.interactiveGrip = true;
    content.glowVisuals = m_glowVisuals;
    content.glowEnabled = glowEnabled;
    content.voiceName = hub.voiceDisplayName().speakingName;
    if (talk.shortcutEnabled()) {
        content.shortcutBadge = shortcutBadge(talk.shortcutKey());
        content.shortcutSpoken = shortcutSpoken(talk.shortcutKey());
    }
    // Needs content.muted, so it must follow the line that sets it.
    content.actions = actions(content.muted);
    if (skip)
        content.actions.skip = *skip;
    return content;
}

MacStripStatus MacStripLiveView::status(bool glowEnabled, const QList<SessionCard>& merged) const
{
    const MacHubModel& hub = m_models.hub;
    const MacGlowContext& measured = m_meter->glowContext();
    // With the glow disabled the last measurement may be stale, so voice and metadata are
    // withheld.
    MacStripStatus status = MacStripStatus::live(hub, m_models.talk, glowEnabled ? measured.voice : std::nullopt,
                                                 glowEnabled ? measured.metadata : std::nullopt);
    const bool speaksOfLine = status.line || (status.meterMetadata && status.meterMetadata->hasContent());
    const MacHeadingText text = MacHeadingText::make(status, hub, {}, merged);
    // Title and detail are replaced together or not at all; an empty heading title leaves the
    // status's own pair in place.
    if (speaksOfLine && !text.title.isEmpty()) {
        status.title = text.title;
        status.detail = text.detail;
    }
    return status;
}

// Talk, expand and pin look up the model's hooks when clicked, so hooks installed after this
// content was built still take effect. Mute instead carries the muted state that was shown when
// the content was built.
MacStripActions MacStripLiveView::actions(bool muted)
{
    MacStripActions actions;
    MacStripModel* model = &m_models.model;
    actions.talk = [model] { model->hooks().talk(); };
    actions.mute = [this, muted] { m_muteTask = MacMuteToggle::click(m_models.hub, muted); };
    actions.expand = [model] { model->hooks().expand(); };
    actions.pin = [model] { model->hooks().pin(); };
    return actions;
}

void MacStripLiveView::announce(const MacStripStatus& status)
{
    // The first label is only remembered. It is also stored while off screen, so a change made
    // then is not announced when the strip appears. A new title under the same label stays silent
    // too.
    const bool changed = m_lastLabel && *m_lastLabel != status.label;
    m_lastLabel = status.label;
    if (!changed || !m_models.model.onScreen())
        return;
    const QString text = status.label + u". "_s + status.title;
    if (m_alert.post(m_services.screenReader, text))
        Q_EMIT announced(text);
}

void MacStripLiveView::reportRegions(const QList<QRectF>& regions)
{
    // The strip window's click-through keeps these clickable while pinned, in the window's
    // coordinates. The content view reports once while it is being made, before it is placed.
    if (!m_view)
        return;
    // Moves the regions from the content view's coordinates to the window's: with the view at (2,
    // 3), a control at (10, 14) is reported at (12, 17).
    const QPointF offset = m_view->mapTo(window(), QPoint(0, 0));
    QList<QRectF> placed = regions;
    for (QRectF& region : placed)
        region.translate(offset);
    m_models.model.hooks().regions(placed);
}
