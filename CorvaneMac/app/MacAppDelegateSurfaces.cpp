// The delegate's other surfaces: the status item, the floating panel and the strip, with the
// actions that move between them and the panel.

#include "app/MacAppDelegate.h"

#include "design/MacWindowBackdrop.h"
#include "live/MacLocalPlayback.h"
#include "platform/UserDefaults.h"
#include "shell/MacPanelGeometry.h"
#include "shell/MacScreenSpace.h"
#include "shell/MacStripSurface.h"
#include "shell/YUpRect.h"
#include "strip/MacFloatingController.h"
#include "strip/MacFloatingLiveView.h"
#include "strip/MacFloatingWindow.h"
#include "strip/MacStripController.h"
#include "strip/MacStripLiveContainer.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// A tap of the talk key right after a release of the primary input would end a capture at once.
constexpr double TapDebounceSeconds = 0.3;

// A device with neither agent nor thread title is speaking for no single session.
SpeakingAttribution deviceAttribution(const std::optional<MacHubModel::SpeakingDevice>& device)
{
    // Three outcomes: no device gives none, a device with neither field gives unknown, and one
    // with at least one field gives known. A device with a title but no agent is therefore known,
    // with an empty agent.
    if (!device)
        return SpeakingAttribution::none();
    if (!device->agent && !device->threadTitle)
        return SpeakingAttribution::unknown();
    return SpeakingAttribution::known(device->agent.value_or(QString()), device->threadTitle.value_or(QString()));
}

}  // namespace

// Status item --------------------------------------------------------------------------------------

void MacAppDelegate::startStatusItem()
{
    // The status item, clock and sleeper are dereferenced here, so these services must be present
    // before this is called.
    m_statusItem = std::make_unique<MacStatusItemController>(*m_services.statusItem, m_presentation, m_appearance,
                                                             *m_services.clock, *m_services.sleeper);
    const QPointer<MacAppDelegate> self(this);
    MacStatusHooks hooks;
    // These hooks build their input anew at each call, so the status item sees current state and
    // not a copy from installation.
    hooks.hub = [self] { return self ? self->hubStatusInput() : MacHubStatusInput(); };
    hooks.talk = [self] { return self ? self->talkStatusInput() : MacTalkStatusInput(); };
    hooks.dictating = [self] { return self && self->dictating(); };
    hooks.micFlowActive = [self] { return self && self->m_talk.isMicFlowActive(); };
    hooks.pauseAutoSend = [self] {
        if (self)
            self->m_talk.pauseAutoSend();
    };
    hooks.syncEscape = [self] {
        if (self)
            self->syncShortcutEscape();
    };
    hooks.stripVisible = [self] { return self && self->m_panelController.hooks().stripVisible(); };
    hooks.expandStrip = [self] {
        if (self)
            self->expandStrip();
    };
    hooks.appearance = [self] { return self ? self->m_applicationAppearance.current() : SystemAppearance(); };
    // Adds its entries to the same hooks object, so it has to run before the object is moved into
    // install.
    wireFloatingStatusItems(hooks);
    m_statusItem->install(std::move(hooks));
    // The hooks are already installed at this point, so a refresh set off by any of these signals
    // can read its inputs.
    observeStatusInputs();
    m_statusItem->start();
}

void MacAppDelegate::observeStatusInputs()
{
    MacStatusItemController* item = m_statusItem.get();
    // The captured pointer is also the context object of the connections below, so they end when
    // the status item is destroyed.
    const auto refresh = [item] { item->scheduleRefresh(); };
    for (const auto signal : {&MacHubModel::pairingChanged, &MacHubModel::pairingToConfirmChanged,
                              &MacHubModel::stateChanged, &MacHubModel::sessionsChanged,
                              &MacHubModel::recentChanged, &MacHubModel::speakingChanged,
                              &MacHubModel::expiredLeaseChanged, &MacHubModel::selectedMacSpeakerChanged,
                              &MacHubModel::localPlaybackChanged, &MacHubModel::voiceCatalogChanged,
                              &MacHubModel::ownMachineChanged, &MacHubModel::cachedVoiceNameChanged,
                              &MacHubModel::pendingChanged})
        connect(m_hub.get(), signal, item, refresh);
    // This signal carries a bool, so it cannot join the list above, whose members share one
    // pointer type.
    connect(m_hub.get(), &MacHubModel::reachableChanged, item, refresh);
    connect(m_hub.get(), &MacHubModel::localServiceStatusChanged, item, refresh);
    connect(&m_talk, &MacPushToTalk::changed, item, refresh);
    connect(&threads(), &MacThreadsModel::changed, item, refresh);
}

void MacAppDelegate::wireFloatingStatusItems(MacStatusHooks& hooks)
{
    const QPointer<MacAppDelegate> self(this);
    // Looked up at each call, because the controller or its window may not exist when the hooks
    // are made. Callers must handle null.
    const auto window = [self] { return self && self->m_floating ? self->m_floating->window() : nullptr; };
    hooks.floatingExists = [self] { return self && self->m_floating; };
    hooks.floatingVisible = [window] { return window() && window()->isVisible(); };
    hooks.floatingPinned = [self] { return self && self->m_floatingPrefs.pinned(); };
    hooks.floatingLarge = [self] { return self && self->m_floatingPrefs.size() == MacFloatingPrefs::Size::large; };
    // No test for m_floating is needed here, as toggleFloating makes it itself.
    hooks.toggleFloating = [self] {
        if (self)
            self->toggleFloating();
    };
    hooks.toggleFloatingPin = [self] {
        if (self && self->m_floating)
            self->m_floating->togglePin();
    };
    hooks.toggleFloatingSize = [self] {
        if (!self || !self->m_floating)
            return;
        // The current size is read when the item is used, so the toggle also follows changes made
        // elsewhere.
        const bool large = self->m_floatingPrefs.size() == MacFloatingPrefs::Size::large;
        self->m_floating->setSize(large ? MacFloatingPrefs::Size::compact : MacFloatingPrefs::Size::large);
    };
    hooks.focusFloating = [self] {
        if (self && self->m_floating)
            self->m_floating->show(true);
    };
}

MacHubStatusInput MacAppDelegate::hubStatusInput() const
{
    MacHubStatusInput input;
    input.paired = m_hub->pairing().has_value();
    input.awaitingConfirmation = m_hub->pairingToConfirm().has_value();
    input.reachable = m_hub->reachable();
    const MacServiceStatus& services = m_hub->localServiceStatus();
    // Both services have to be running. With the relay up and the speaker stopped, the agents
    // count as not running.
    input.agentsRunning = services.relay == MacServiceStatus::State::running
                          && services.speaker == MacServiceStatus::State::running;
    // Until the hub has a state, nothing is reported as muted.
    input.muted = m_hub->state() && m_hub->state()->muted;
    input.approvalExpiries = m_hub->pending().approvals;
    input.secretExpiries = m_hub->pending().secrets;
    // The raw reading is passed through the hub, which may find that it does not count as active.
    // No active reading means not playing here.
    const std::optional<MacLocalPlayback> here = m_hub->activeLocalPlayback(m_hub->localPlayback());
    input.playingHere = here && here->playing;
    input.speaking = deviceAttribution(m_hub->speakingDevice());
    const MacHubModel::VoiceNames voices = m_hub->voiceDisplayName();
    input.voiceName = voices.name;
    input.speakingVoiceName = voices.speakingName;
    return input;
}

MacTalkStatusInput MacAppDelegate::talkStatusInput() const
{
    MacTalkStatusInput input;
    input.phase = m_talk.phase();
    input.notice = m_talk.notice();
    // The status input needs to know only that a recorder or a shortcut error exists, so both are
    // reduced to flags.
    input.hasRecorder = m_talk.recorder() != nullptr;
    input.hasShortcutError = m_talk.shortcutError().has_value();
    input.lockedRecipient = m_talk.lockedRecipient();
    return input;
}

// Floating panel -------------------------------------------------------------------------------------

void MacAppDelegate::startFloatingPanel()
{
    // The panel and its content never outlive the delegate, which owns the controller.
    m_floating = std::make_unique<MacFloatingController>(
        m_floatingPrefs,
        [this](MacFloatingModel& model, MacFloatingPrefs& prefs) -> QWidget* {
            MacFloatingLiveView::Services services{*m_services.clock, *m_services.sleeper};
            services.screenReader = m_services.screenReader;
            services.meterRoot = [] { return MacLocalPlayback::speakerRoot(QDir::homePath()); };
            const auto targets = [this](const MacFloatingController::Targets& reported) {
                // Targets may be reported while m_floating is null, for instance if the content
                // does so before the controller has been assigned.
                if (m_floating)
                    m_floating->updateTargets(reported);
            };
            auto* live = new MacFloatingLiveView({*m_hub, m_talk, prefs, model}, std::move(services), targets);
            return new MacWindowBackdrop(m_appearance, m_applicationAppearance, live);
        },
        inputShape());
    const QPointer<MacAppDelegate> self(this);
    MacFloatingHooks hooks;
    // The delegate shapes the window once the controller has made it; the strip uses the same
    // corner radius.
    hooks.windowMade = [self](QWidget& window) {
        if (self)
            self->shapeWindow(window, MacStripSurface::CornerRadius);
    };
    hooks.faceAction = [self] {
        // A press on the floating panel's face takes the same path as the strip's talk action, so
        // both follow the same tap rules.
        if (self)
            self->compactSurfaceTalk();
    };
    hooks.openCorvane = [self] {
        if (self)
            self->m_presentation.show(MacPanelShowMode::show);
    };
    m_floating->install(std::move(hooks));
}

// Needs startFloatingPanel to have run first. It passes false to show, where toggleFloating and
// the menu's focus action pass true.
void MacAppDelegate::reopenFloatingPanel()
{
    if (m_floatingPrefs.shown())
        m_floating->show(false);
}

void MacAppDelegate::toggleFloating()
{
    if (!m_floating)
        return;
    MacFloatingWindow* window = m_floating->window();
    // A window that exists but is hidden counts as closed, so the toggle opens it.
    if (window && window->isVisible()) {
        m_floating->close();
        return;
    }
    // The preference is set before showing; reopenFloatingPanel reads it to decide whether to
    // bring the panel back.
    m_floatingPrefs.setShown(true);
    m_floating->show(true);
}

// Strip ----------------------------------------------------------------------------------------------

void MacAppDelegate::startStrip()
{
    // The strip and its content never outlive the delegate, which owns the controller.
    m_strip = std::make_unique<MacStripController>(m_stripPrefs, [this](MacStripModel& model) -> QWidget* {
        // The strip asks floatingCanTalk, the same test that compactSurfaceTalk applies, so what
        // it offers matches what a tap will do.
        auto* live = new MacStripLiveContainer(*m_hub, m_talk, threads(), model,
                                               {*m_services.clock, *m_services.sleeper, m_services.screenReader},
                                               [this] { return floatingCanTalk(); });
        return new MacWindowBackdrop(m_appearance, m_applicationAppearance, live);
    }, inputShape(), m_services.pointerMotion);
    const QPointer<MacAppDelegate> self(this);
    MacStripHooks hooks;
    hooks.windowMade = [self](QWidget& window) {
        if (self)
            self->shapeWindow(window, MacStripSurface::CornerRadius);
    };
    hooks.talk = [self] {
        if (self)
            self->compactSurfaceTalk();
    };
    hooks.expand = [self] {
        if (self)
            self->expandStrip();
    };
    hooks.pin = [self] {
        if (!self)
            return;
        // The pin is flipped first, because the speakers' collapse that follows depends on the new
        // value.
        self->m_presentation.setPin(!self->m_presentation.pin());
        self->m_presentation.collapseSpeakersWhenPinned();
    };
    m_strip->install(std::move(hooks));
}

// The stored collapsed flag wins over the stored layout. Collapsed forces the pill; not collapsed
// turns a leftover pill into the expanded layout and leaves any other layout alone. A missing flag
// counts as not collapsed.
void MacAppDelegate::restoreStripLayout()
{
    const bool collapsed = m_services.defaults->boolValue(MacStripPrefs::StripCollapsedKey).valueOr(false);
    if (collapsed)
        m_appearance.setPanelLayout(MacPanelLayout::pill);
    else if (m_appearance.panelLayout() == MacPanelLayout::pill)
        m_appearance.setPanelLayout(m_appearance.expandedLayout());
    // Shown after the layout has been set, and needs startStrip to have run.
    if (collapsed)
        m_strip->show(false);
}

// Needs a pairing, a reachable hub and at least one recipient; failing any of these, a tap from a
// compact surface just opens the panel.
bool MacAppDelegate::floatingCanTalk() const
{
    return m_hub->pairing() && m_hub->reachable() && !m_talk.eligibleRecipients().isEmpty();
}

void MacAppDelegate::compactSurfaceTalk()
{
    using Phase = MacPushToTalk::Phase;
    const Phase phase = m_talk.phase();
    // A notice counts as idle, so a tap can start a new capture from it. In phases such as
    // thinking or sending the tap only shows the panel.
    const bool idle = phase == Phase::idle || phase == Phase::notice;
    // Worked out before the panel is shown, so that nothing the showing sets off can change the
    // decision.
    const bool canTap = (idle && floatingCanTalk()) || (phase == Phase::recording && m_talk.recorder());
    m_presentation.show(MacPanelShowMode::show);
    if (!canTap)
        return;
    const MacTalkPress& press = m_talk.pressState();
    // Only a release of the primary input counts. With the last release at 10.0 s, a tap at 10.2 s
    // is 0.2 s later, under the 0.3 s limit, and is dropped; one at 10.5 s goes through.
    const bool releasedJustNow = press.lastRelease && press.lastRelease->input == MacTalkInput::primary
                                 && m_talk.monotonicNow() - press.lastRelease->instant < TapDebounceSeconds;
    // An input still held down is left to its own release, so the tap does not end a press it did
    // not begin.
    if (press.down || releasedJustNow)
        return;
    // A press followed at once by a release makes a tap, which serves both to start from idle and
    // to act on a running recording.
    m_talk.press(MacTalkInput::primary, false);
    m_talk.release(MacTalkInput::primary);
}

void MacAppDelegate::expandStrip()
{
    MacFloatingWindow* window = m_strip ? m_strip->window() : nullptr;
    // Visibility and frame are read before the strip is hidden below, since they decide where the
    // panel opens.
    const bool stripWasVisible = window && window->isVisible();
    const QRectF stripFrame = window ? window->frame() : QRectF();
    m_services.defaults->setBool(MacStripPrefs::StripCollapsedKey, false);
    m_appearance.setPanelLayout(m_appearance.expandedLayout());
    if (m_strip)
        m_strip->hide();
    if (stripWasVisible) {
        // The size is that of the panel at the current UI scale, not the strip's, so that the
        // whole panel is fitted near the strip.
        const QSizeF size = m_stripPrefs.windowSize(m_appearance.uiScale());
        const QRectF frame = panelFrameNearStrip(MacScreenSpace::visibleFrames(), stripFrame, size);
        // The corner is saved and the panel marked as detached before the final show, so both are
        // in place when it opens.
        m_stripPrefs.saveTopLeft(yup::topLeft(frame));
        m_presentation.setDetached(true);
        // A panel still on screen is hidden first, so that the show below starts from a hidden
        // window.
        if (CorvanePanel* panel = m_panelController.panel(); panel && panel->isVisible())
            panel->hide();
    }
    // Runs even when no strip was visible; the panel then opens without a new saved position.
    m_presentation.show(MacPanelShowMode::show);
}

void MacAppDelegate::collapseToStrip()
{
    // A collapse that no click on the panel is delivering came from the keyboard.
    const bool byKeyboard = !m_panelController.pointerDispatch().dispatchingPointer();
    // The panel's frame has to be read before dismiss below. The test also covers the dereference
    // of panelFrame(), and without a visible panel the saved corner stays as it was.
    if (panelVisible()) {
        const QRectF frame = panelFrameNearStrip(MacScreenSpace::visibleFrames(), *m_panelController.panelFrame(),
                                                 MacStripController::StripSize);
        m_stripPrefs.saveTopLeft(yup::topLeft(frame));
    }
    // The flag is stored along with the layout so that restoreStripLayout finds the two in
    // agreement at the next start.
    m_services.defaults->setBool(MacStripPrefs::StripCollapsedKey, true);
    m_appearance.setPanelLayout(MacPanelLayout::pill);
    m_presentation.dismiss();
    // The strip appears after the panel has been dismissed. It gets true for a collapse by
    // keyboard and false for one by click. startStrip must have run before.
    m_strip->show(byKeyboard);
}
