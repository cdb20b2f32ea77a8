// The delegate's reactions to the models and the desktop: which surfaces show, the talk phase,
// low-resource mode, the pairing and the hub's reachability, sleep, screens, desktops and hiding.

#include "app/MacAppDelegate.h"

#include "app/LocalPlaybackSampler.h"

#include "live/MacLocalPlayback.h"
#include "platform/ActiveDesktopWatcher.h"
#include "platform/Logging.h"
#include "platform/Clock.h"
#include "platform/ScreenLockProbe.h"
#include "shell/MacMicrophoneAnnouncer.h"
#include "strip/MacFloatingController.h"
#include "strip/MacFloatingWindow.h"
#include "strip/MacStripController.h"
#include "threads/MacThreadsModel.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

// How often the local speaker agent's playback is read while a surface shows it.
constexpr std::chrono::milliseconds PlaybackSampleInterval{750};
// Used in low-resource mode or with reduced motion. It halves the reads, from one every 750 ms to
// one every 1500 ms.
constexpr std::chrono::milliseconds RelaxedPlaybackSampleInterval{1500};

}  // namespace

// Needs m_hub to exist. The floating panel and the strip are watched only if their controllers
// have been made by now, as they are tested once, while connecting.
void MacAppDelegate::observeModels()
{
    observeSurfaceVisibility();
    observeTalk();
    observeHub();
    connect(&m_appearance, &MacAppearancePreferences::flagChanged, this, [this](MacAppearanceFlag flag, bool on) {
        if (flag == MacAppearanceFlag::lowResource)
            lowResourceChanged(on);
    });
    // The preference is a percentage and the panel takes a factor, so 125 becomes 1.25.
    connect(&m_appearance, &MacAppearancePreferences::uiScalePercentChanged, this,
            [this](int percent) { m_panelController.applyUIScale(percent / 100.0); });
    observeSystem();
}

// Surfaces -----------------------------------------------------------------------------------------

void MacAppDelegate::observeSurfaceVisibility()
{
    const auto look = [this] {
        // A panel that is open but fully covered does not count as shown, so it does not keep the
        // playback reads going by itself.
        const bool panelShown = m_presentation.visible() && !m_presentation.occluded();
        const bool floatingShown = m_floating && m_floating->model().onScreen();
        const bool stripShown = m_strip && m_strip->model().onScreen();
        const bool visible = panelShown || floatingShown || stripShown;
        // Only a change of the combined answer goes on. Hiding the strip while the panel is in
        // view leaves it true, and the sampler runs on without a restart.
        if (m_surfaceVisible == visible)
            return;
        m_surfaceVisible = visible;
        surfaceVisibilityChanged(visible);
    };
    connect(&m_presentation, &MacPanelState::visibleChanged, this, look);
    connect(&m_presentation, &MacPanelState::occludedChanged, this, look);
    if (m_floating)
        connect(&m_floating->model(), &MacFloatingModel::onScreenChanged, this, look);
    if (m_strip)
        connect(&m_strip->model(), &MacStripModel::onScreenChanged, this, look);
    // Run once by hand for surfaces that were already showing before the connections were made.
    look();
    // Kept apart from look because it follows the panel alone: opening the panel while the strip
    // is showing leaves the combined answer unchanged, yet should still check for an update.
    connect(&m_presentation, &MacPanelState::visibleChanged, this, [this](bool visible) {
        if (visible)
            checkForUpdateWhenDue();
    });
}

// Stops the sampler and clears the hub's reading in both directions, so a surface that comes back
// does not start from a reading taken before it was hidden.
void MacAppDelegate::surfaceVisibilityChanged(bool visible)
{
    m_hub->setPanelVisible(visible);
    if (m_playbackSampler)
        m_playbackSampler->stop();
    m_hub->updateLocalPlayback(std::nullopt);
    // The sampler is created here, the first time a surface becomes visible.
    if (visible)
        ensurePlaybackSampler().start(playbackSampleInterval());
}

// Creates the sampler and its connections on first use. Later calls return the same one, so the
// signals are not connected twice.
LocalPlaybackSampler& MacAppDelegate::ensurePlaybackSampler()
{
    if (m_playbackSampler)
        return *m_playbackSampler;
    // The reader carries its own copies of the home path and the clock handle, so it needs nothing
    // from the delegate when it runs.
    auto read = [home = QDir::homePath(), clock = m_services.clock] {
        return MacLocalPlayback::read(home, clock->wallSeconds());
    };
    m_playbackSampler = std::make_unique<LocalPlaybackSampler>(std::move(read));
    // A reading goes from the sampler to the hub. When that changes what the hub holds, the
    // connection below passes the held value back through setHeld, so the sampler knows the hub's
    // current reading even when something else changed it.
    connect(m_playbackSampler.get(), &LocalPlaybackSampler::sampled, this,
            [this](const std::optional<MacLocalPlayback>& reading) { m_hub->updateLocalPlayback(reading); });
    connect(m_hub.get(), &MacHubModel::localPlaybackChanged, this,
            [this] { m_playbackSampler->setHeld(m_hub->localPlayback()); });
    // A reading that stays the same is not handed over again, yet what the hub model weighs it
    // against may change meanwhile: the model takes the reading it holds once more then.
    for (const auto changed : {&MacHubModel::stateChanged, &MacHubModel::recentChanged,
                               &MacHubModel::selectedMacSpeakerChanged})
        connect(m_hub.get(), changed, this, &MacAppDelegate::takeLocalPlaybackAgain);
    // Connected outside the loop because this signal carries a bool: its pointer type differs from
    // those in the list, which must share one type.
    connect(m_hub.get(), &MacHubModel::reachableChanged, this, &MacAppDelegate::takeLocalPlaybackAgain);
    // Any flag triggers this, not just low-resource mode. The slot works out the interval anew, so
    // an unrelated flag merely restarts a running sampler at the same pace.
    connect(&m_appearance, &MacAppearancePreferences::flagChanged, this, &MacAppDelegate::samplePlaybackAtCurrentPace);
    connect(&m_applicationAppearance, &MacApplicationAppearance::currentChanged, this,
            &MacAppDelegate::samplePlaybackAtCurrentPace);
    return *m_playbackSampler;
}

// Either condition alone is enough for the slower pace.
std::chrono::milliseconds MacAppDelegate::playbackSampleInterval() const
{
    const bool relaxed = m_appearance.lowResource() || m_applicationAppearance.current().reduceMotion;
    return relaxed ? RelaxedPlaybackSampleInterval : PlaybackSampleInterval;
}

// A stopped sampler is left stopped, since a change of preference must not start reads while no
// surface shows them. The next start picks up the new interval.
void MacAppDelegate::samplePlaybackAtCurrentPace()
{
    if (m_playbackSampler && m_playbackSampler->running())
        m_playbackSampler->start(playbackSampleInterval());
}

// Hands the hub its own reading again so that it is weighed anew. Skipped while the sampler is
// stopped, when surfaceVisibilityChanged has cleared the reading.
void MacAppDelegate::takeLocalPlaybackAgain()
{
    if (m_playbackSampler && m_playbackSampler->running())
        m_hub->updateLocalPlayback(m_hub->localPlayback());
}

// All three conditions must hold: automatic checks are on, no update task exists and the check is
// due. Opening the panel repeatedly therefore does not start a second task.
void MacAppDelegate::checkForUpdateWhenDue()
{
    if (m_updates.automatic() && !m_updates.hasTask() && m_updates.isCheckDue())
        m_updates.check(false);
}

// Talk ---------------------------------------------------------------------------------------------

void MacAppDelegate::observeTalk()
{
    connect(&m_talk, &MacPushToTalk::phaseChanged, this, &MacAppDelegate::talkPhaseChanged);
    // Why talk finds no destination, when it says so.
    connect(m_hub.get(), &MacHubModel::sessionsChanged, this,
            [this] { qCDebug(lcTalk, "talk recipients %d", int(m_talk.eligibleRecipients().size())); });
    connect(&m_talk, &MacPushToTalk::noticeChanged, this,
            [](const QString& notice) { qCDebug(lcTalk, "talk notice \"%s\"", qUtf8Printable(notice)); });
    // Only counting is passed on from the signal; the phase is read from m_talk.
    connect(&m_talk, &MacPushToTalk::countingChanged, this,
            [this](bool counting) { syncShortcutEscape(std::nullopt, counting); });
    // Made before the call below, so the announcer also hears the starting phase. Without a screen
    // reader service it stays null.
    if (m_services.screenReader)
        m_microphoneAnnouncer = std::make_unique<MacMicrophoneAnnouncer>(*m_services.screenReader);
    // Brings the presentation, Escape key and input watch in line with the phase talk is already
    // in, for which no signal will come.
    talkPhaseChanged(m_talk.phase());
}

namespace {

const char* phaseName(MacTalkPhase phase)
{
    // There is no default case, so a compiler that checks enum switches can point out a phase
    // added later. The "?" after it covers a value outside the enum.
    switch (phase) {
    case MacTalkPhase::idle: return "idle";
    case MacTalkPhase::permission: return "permission";
    case MacTalkPhase::opening: return "opening";
    case MacTalkPhase::recording: return "recording";
    case MacTalkPhase::thinking: return "thinking";
    case MacTalkPhase::choose: return "choose";
    case MacTalkPhase::sending: return "sending";
    case MacTalkPhase::notice: return "notice";
    }
    return "?";
}

}  // namespace

void MacAppDelegate::talkPhaseChanged(MacTalkPhase phase)
{
    qCDebug(lcTalk, "talk phase %s", phaseName(phase));
    // The presentation follows first, so the Escape situation built next sees the panel as the new
    // phase has left it.
    m_presentation.followTalkPhase(phase);
    syncShortcutEscape(phase, m_talk.counting());
    // True for the recording phase and false for all others, so opening, for example, is not yet
    // announced as a live microphone.
    if (m_microphoneAnnouncer)
        m_microphoneAnnouncer->announceMicrophone(phase == MacTalkPhase::recording);
    // The phase may have started or ended a capture, which decides whether the default input is
    // watched.
    syncInputWatch();
}

// Turning the mode on also frees a loaded speech model. Turning it off just passes the setting on
// and loads nothing.
void MacAppDelegate::lowResourceChanged(bool lowResource)
{
    m_localSTT.setLowResource(lowResource);
    if (lowResource && m_localSTT.isModelLoaded())
        m_localSTT.unload();
}

// Hub ----------------------------------------------------------------------------------------------

void MacAppDelegate::observeHub()
{
    connect(m_hub.get(), &MacHubModel::pairingChanged, this, &MacAppDelegate::pairingChanged);
    connect(m_hub.get(), &MacHubModel::rejectedPairingChanged, this, [this] {
        // The signal also fires when a rejection is cleared, and that must not cancel talk.
        if (m_hub->rejectedPairing())
            m_talk.cancel();
    });
    connect(m_hub.get(), &MacHubModel::reachableChanged, this, [this](bool reachable) {
        if (!reachable)
            reachabilityLost();
    });
}

// Whatever talk was doing belonged to the old pairing, so it ends at once, while the page change
// waits for the next turn of the event loop.
void MacAppDelegate::pairingChanged()
{
    m_talk.cancel();
    // Once the pairing's other observers have seen it, so the first page reads the new pairing.
    QTimer::singleShot(0, this, [this] { m_presentation.reset(initialPage()); });
}

void MacAppDelegate::reachabilityLost()
{
    // A notice is dismissed only if no microphone flow was active. In the other branch a notice
    // raised by the cancel itself is left standing.
    if (m_talk.isMicFlowActive()) {
        m_talk.cancel();
    } else if (m_talk.canDismissNotice()) {
        m_talk.dismissNotice();
    }
    if (dictating())
        threads().cancelAllVoice();
}

// Desktop ------------------------------------------------------------------------------------------

void MacAppDelegate::observeSystem()
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationHidden)
            applicationDidHide();
    });
    if (m_services.screenLockProbe) {
        connect(m_services.screenLockProbe.get(), &ScreenLockProbe::sessionEvent, this,
                [this](ScreenLockProbe::SessionEvent event) {
                    // The probe reports several session events through one signal; only waking
                    // matters here.
                    if (event == ScreenLockProbe::SessionEvent::woke)
                        wokeFromSleep();
                });
    }
    connect(&m_captureEngineEvents, &MacCaptureEngineEvents::configurationChanged, this,
            &MacAppDelegate::interruptTalk);
    if (m_services.activeDesktop) {
        connect(m_services.activeDesktop, &ActiveDesktopWatcher::activeDesktopChanged, this,
                [this] { m_panelController.placePanel(); });
    }
    const auto watchScreen = [this](QScreen* screen) {
        // Used for the screens present now and for those added later. The connection goes away
        // with its screen.
        connect(screen, &QScreen::availableGeometryChanged, this, &MacAppDelegate::screensChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        screensChanged();
    });
    // Queued, so the surfaces are placed after the removal has been handled and not from within
    // the signal. The slot takes no argument, so the queued call carries no pointer to the removed
    // screen.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &MacAppDelegate::screensChanged, Qt::QueuedConnection);
}

// Takes the same steps as interruptTalk, then ends pairing and hides the panel. The captures are
// stopped first, so none goes on behind a hidden application.
void MacAppDelegate::applicationDidHide()
{
    releaseShortcutEscape();
    m_talk.pauseAutoSend();
    if (m_talk.isMicFlowActive())
        m_talk.cancel();
    threads().cancelAllVoice();
    m_presentation.stopPairing();
    m_presentation.setVisible(false);
}

void MacAppDelegate::wokeFromSleep()
{
    m_panelController.placePanel();
    MacFloatingWindow* stripWindow = m_strip ? m_strip->window() : nullptr;
    // A hidden strip is not placed here; the pin below is applied whether or not it is showing.
    if (stripWindow && stripWindow->isVisible())
        m_strip->placeWindow(*stripWindow);
    if (m_strip)
        m_strip->setPinned(m_presentation.pin());
    m_panelController.applyPanelLevel();
    CorvanePanel* panel = m_panelController.panel();
    // Only a pinned panel that is meant to be visible is shown and raised again. An unpinned or
    // dismissed one must not pop up on waking.
    if (panel && m_presentation.pin() && m_presentation.visible()) {
        panel->show();
        panel->raise();
    }
}

// The panel re-places itself; the floating panel and the strip follow their screens here.
void MacAppDelegate::screensChanged()
{
    MacFloatingWindow* floatingWindow = m_floating ? m_floating->window() : nullptr;
    if (floatingWindow && floatingWindow->isVisible()) {
        // The window is placed first and the hotspots are updated after it, as they must match
        // where it now stands.
        m_floating->placeWindow(*floatingWindow, m_floatingPrefs.size());
        m_floating->updateHotspots();
    }
    MacFloatingWindow* stripWindow = m_strip ? m_strip->window() : nullptr;
    if (stripWindow && stripWindow->isVisible())
        m_strip->placeWindow(*stripWindow);
}
