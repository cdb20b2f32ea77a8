#pragma once

#include "design/MacAppearancePreferences.h"
#include "design/MacApplicationAppearance.h"
#include "hub/MacPairingPersistence.h"
#include "live/MacHubModel.h"
#include "platform/AsyncTask.h"
#include "shell/CorvanePanel.h"
#include "shell/MacClickThrough.h"
#include "shell/MacPanelResizeOverlay.h"
#include "shell/MacPanelController.h"
#include "shell/MacPanelState.h"
#include "shell/MacScreenLock.h"
#include "shell/MacShortcutEscape.h"
#include "shell/MacStatusItemController.h"
#include "shell/MacStripPrefs.h"
#include "speech/MacCaptureEngineEvents.h"
#include "speech/MacLiveAudioRecorder.h"
#include "speech/MacLocalSTTManager.h"
#include "speech/MacOnDeviceRecognition.h"
#include "speech/MacSendEarcon.h"
#include "speech/MacVoiceInputPrefs.h"
#include "speech/MacWhisperModelStore.h"
#include "strip/MacFloatingPrefs.h"
#include "talk/MacPushToTalk.h"
#include "update/MacSelfUpdater.h"
#include "update/UpdateAvailability.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ActiveDesktopWatcher;
class AppearanceSource;
class AudioCapture;
class BlurBehind;
class BoundingShape;
class CompositingWatcher;
class HotKeyGrabber;
class ModifierKeyMonitor;
class InputDeviceWatcher;
class Clock;
class InputShape;
class Keychain;
class LocalPlaybackSampler;
class MacAttentionModel;
class MacFloatingController;
class MacGlowVisualModel;
class MacHotKey;
class MacMicrophoneAnnouncer;
class MemoryPressureSource;
class MacPanelEventMonitor;
class OutsideClickMonitor;
class Pasteboard;
class PointerMotionMonitor;
class MacStripController;
class MacThreadModel;
class MacThreadsModel;
class ScreenLockProbe;
class ScreenReaderStatus;
class Sleeper;
class StatusItem;
class UserDefaults;
class UserServiceProbe;
class QWidget;

// The spine of the program: owns every long-lived model of the run, builds them in a fixed order,
// wires them to each other when launching finishes, decides whether the panel opens at launch and
// tears talk and pairing down when the application quits. Every callback it installs elsewhere
// holds it weakly and answers harmlessly once it is gone. Main thread only.
class MacAppDelegate final : public QObject {
    Q_OBJECT

public:
    // The platform services of the run; the application passes the real ones, tests their fakes.
    // Everything given by pointer must outlive the delegate.
    struct Services {
        Keychain* keychain = nullptr;
        StatusItem* statusItem = nullptr;
        const Clock* clock = nullptr;
        Sleeper* sleeper = nullptr;
        UserDefaults* defaults = nullptr;
        AppearanceSource* appearanceSource = nullptr;
        // None: the panel's backdrop never frosts.
        BlurBehind* blurBehind = nullptr;
        std::shared_ptr<UserServiceProbe> serviceProbe;
        // None: the input shape of the display's own windowing system.
        InputShape* inputShape = nullptr;
        // Whether a compositor blends translucent windows, and the outline that stands in for one;
        // without either, rounded windows stay plain translucent windows.
        CompositingWatcher* compositing = nullptr;
        BoundingShape* boundingShape = nullptr;
        // Pointer motion over the whole desktop, for the hover of a panel that lets clicks through;
        // none: hover is read only where the panel takes the pointer.
        PointerMotionMonitor* pointerMotion = nullptr;
        // The session's lock and screensaver states; none: they stay unknown, which counts as locked.
        std::shared_ptr<ScreenLockProbe> screenLockProbe;
        // Makes the desktop's key grab for the Escape hot key and the talk shortcut's key chord;
        // none: neither is ever registered.
        std::function<std::unique_ptr<HotKeyGrabber>()> makeHotKeyGrabber;
        // Makes the desktop's keyboard monitor for the talk shortcut's modifier-only keys; none:
        // they are never registered.
        std::function<std::unique_ptr<ModifierKeyMonitor>()> makeModifierKeyMonitor;
        // A capture stream of the default microphone for each recording; none: no input is found.
        std::function<std::unique_ptr<AudioCapture>()> makeAudioCapture;
        // Presses anywhere on the desktop; none: a click elsewhere never takes the panel's focus.
        OutsideClickMonitor* outsideClicks = nullptr;
        // None: a change of the default microphone goes unnoticed.
        InputDeviceWatcher* inputDevices = nullptr;
        // None: the panel is not placed again when the user switches to another desktop.
        ActiveDesktopWatcher* activeDesktop = nullptr;
        // None: no screen reader is taken to run, so nothing is announced.
        const ScreenReaderStatus* screenReader = nullptr;
        // None: memory pressure never unloads the local speech model.
        MemoryPressureSource* memoryPressure = nullptr;
        // None: the phone pairing page cannot copy its link.
        Pasteboard* pasteboard = nullptr;
        // Candidate desktop bootstrap pairing files, in the order they are tried.
        QStringList bootstrapFiles;
        // The application never asks; a host that keeps remote pairings for review may.
        bool confirmStoredPairingOnLaunch = false;
        // Reads the update feed; none: the production fetcher.
        UpdateAvailability::Fetcher updateFetcher;
        // The installed application's folder, whose manifest names its version; empty: the
        // running application's.
        QString bundleRoot;
    };

    explicit MacAppDelegate(Services services, QObject* parent = nullptr);
    ~MacAppDelegate() override;

    // Starts the launch sequence on the next event-loop turn.
    void launch();
    // The launch sequence; ends once every callback is installed and the panel opened if it
    // should.
    QCoro::Task<> applicationDidFinishLaunching();
    // The application was opened again while running: show the panel once launching finished.
    void applicationShouldHandleReopen();
    // The shutdown sequence; runs once, when the application is about to quit.
    void applicationWillTerminate();

    // Launching has finished (the status item exists).
    bool launched() const { return m_statusItem != nullptr; }

    MacHubModel& hub() { return *m_hub; }
    MacVoiceInputPrefs& voiceInputPrefs() { return m_voiceInputPrefs; }
    MacWhisperModelStore& whisperModels() { return m_whisperModels; }
    MacLocalSTTManager& localSTT() { return m_localSTT; }
    MacSendEarcon& sendEarcon() { return m_sendEarcon; }
    // Where a capture engine announces that its configuration changed; talk and dictation stop.
    MacCaptureEngineEvents& captureEngineEvents() { return m_captureEngineEvents; }
    MacPushToTalk& talk() { return m_talk; }
    // The user's consent to, and the recogniser of, the on-device speech preview.
    MacOnDeviceRecognition& onDeviceRecognition() { return m_onDeviceRecognition; }
    MacPanelState& presentation() { return m_presentation; }
    // Made on first use, then kept; launching uses it, so it exists from then on.
    MacThreadsModel& threads();
    // Made on first use (the panel's first creation), then kept.
    MacAttentionModel& attention();
    UpdateAvailability& updates() { return m_updates; }
    MacSelfUpdater& selfUpdater() { return m_selfUpdater; }
    MacAppearancePreferences& appearance() { return m_appearance; }
    MacFloatingPrefs& floatingPrefs() { return m_floatingPrefs; }
    // None until launching made them.
    MacFloatingController* floating() const { return m_floating.get(); }
    MacStripPrefs& stripPrefs() { return m_stripPrefs; }
    MacStripController* strip() const { return m_strip.get(); }
    MacPanelController& panelController() { return m_panelController; }
    // Points at the panel once it is made.
    MacClickThrough& panelClickThrough() { return m_panelClickThrough; }
    // None until the panel is made.
    MacPanelResizeOverlay* panelResizeOverlay() const { return m_panelResizeOverlay; }
    // None until launching finished.
    MacStatusItemController* statusItem() const { return m_statusItem.get(); }
    MacShortcutEscape& shortcutEscape() { return m_shortcutEscape; }
    // The Escape hot key, made on first use.
    MacHotKey& escapeHotKey();
    // Registers or releases the Escape hot key for the talk phase and the countdown (none: the
    // talk controller's current ones).
    void syncShortcutEscape(std::optional<MacTalkPhase> phase = std::nullopt, std::optional<bool> counting = std::nullopt);
    void releaseShortcutEscape();
    // A press (true) or release of the Escape hot key.
    void handleEscapeHotKey(bool pressed);
    // None until launching installed it.
    MacPanelEventMonitor* keyMonitor() const { return m_keyMonitor.get(); }
    // None without a screen reader status.
    MacMicrophoneAnnouncer* microphoneAnnouncer() const { return m_microphoneAnnouncer.get(); }
    // Samples the local speaker agent while a surface shows; none before a surface first showed.
    const LocalPlaybackSampler* playbackSampler() const { return m_playbackSampler.get(); }

    // The strip and the floating panel may start talk: a reachable paired hub and someone to talk to.
    bool floatingCanTalk() const;
    // The talk button of the strip and the face of the floating panel: shows the panel and, when
    // talk can start, taps the talk key.
    void compactSurfaceTalk();
    // The strip's expand button: the panel comes back where the strip was.
    void expandStrip();
    // The panel collapses into the strip.
    void collapseToStrip();

    // None without a lock probe.
    MacScreenLock* screenLock() const { return m_screenLock.get(); }
    // No lock or screensaver was reported and the session answers that it is unlocked.
    bool screenKnownUnlocked() const;

Q_SIGNALS:
    // After the launch sequence's last step.
    void didFinishLaunching();

private:
    static QCoro::Task<> launchUnlessGone(QPointer<MacAppDelegate> self, CancelToken token);
    // The panel's root view, built once when the panel is first shown; none leaves it empty.
    QWidget* makePanelContent();
    // The resize overlay over the panel's content and the click-through of the panel window.
    void addPanelChrome(QWidget& container);
    void wirePanelChrome(MacPanelHooks& hooks);
    // Rounds the window's corners with an outline while no compositor runs.
    void shapeWindow(QWidget& window, qreal cornerRadius);
    void installPanelStateHooks();
    void wirePanelController();
    void startStatusItem();
    void wireFloatingStatusItems(MacStatusHooks& hooks);
    // Every change the status texts read refreshes the status item once the change is done.
    void observeStatusInputs();
    void startFloatingPanel();
    void startStrip();
    void installShortcutEscape();
    // The talk controller's and the thread models' hooks.
    void installTalkHooks();
    void installScreenLock();
    // The screen lock allows recording: none before the probe answered means no.
    bool captureAllowed() const;
    // Stops everything that listens or counts down while the user may be away.
    void interruptTalk();
    MacEscapeSituation escapeSituation(MacTalkPhase phase, bool counting) const;
    // Cancels a shortcut capture that Escape cannot stop.
    void escapeUnavailable();
    void installEventMonitors();
    void removeEventMonitors();
    void installInputListener();
    void removeInputListener();
    void syncInputWatch();
    void inputDeviceChanged();
    // The model observations that keep surfaces, talk and the hub in step.
    void observeModels();
    void observeSurfaceVisibility();
    void observeTalk();
    void observeHub();
    void observeSystem();
    void surfaceVisibilityChanged(bool visible);
    // Made on first use, with its wiring to the hub model and the appearance.
    LocalPlaybackSampler& ensurePlaybackSampler();
    std::chrono::milliseconds playbackSampleInterval() const;
    void samplePlaybackAtCurrentPace();
    void takeLocalPlaybackAgain();
    void checkForUpdateWhenDue();
    void talkPhaseChanged(MacTalkPhase phase);
    void lowResourceChanged(bool lowResource);
    void pairingChanged();
    void reachabilityLost();
    void applicationDidHide();
    void wokeFromSleep();
    void screensChanged();
    void attachTalk();
    void reopenFloatingPanel();
    void restoreStripLayout();
    MacHubStatusInput hubStatusInput() const;
    MacTalkStatusInput talkStatusInput() const;
    // The session of the newest recent line that names exactly one usable card.
    std::optional<SessionCard> recentLineSession() const;
    std::unique_ptr<MacTalkRecording> makeRecorder();
    // The desktop's capture service finds a microphone to record.
    bool microphoneFound() const;
    // What every live recorder, of talk or of a thread's dictation, records with.
    MacLiveAudioRecorder::Services recordingServices();
    void playSendEarcon();
    // Some cached thread model records a dictation.
    bool dictating() const;
    bool panelIsKey() const;
    bool panelVisible() const;
    void toggleFloating();
    // The services' input shape, else the display's own.
    InputShape& inputShape();
    // The selected thread while its page is shown without a sheet over it.
    MacThreadModel* composedThread();
    bool editsThreadDraft();
    bool sendThreadDraft();
    bool pasteImage();
    // The status item is not visibly on a screen, or a pairing needs the user.
    bool panelOpensAtLaunch() const;
    MacPanelPage initialPage() const;

    Services m_services;
    MacPairingPersistence m_pairingPersistence;
    MacVoiceInputPrefs m_voiceInputPrefs;
    MacWhisperModelStore m_whisperModels;
    MacLocalSTTManager m_localSTT;
    MacSendEarcon m_sendEarcon;
    MacCaptureEngineEvents m_captureEngineEvents;
    std::unique_ptr<MacHubModel> m_hub;
    MacPushToTalk m_talk;
    MacOnDeviceRecognition m_onDeviceRecognition;
    MacPanelState m_presentation;
    std::unique_ptr<MacThreadsModel> m_threads;
    std::unique_ptr<MacAttentionModel> m_attention;
    UpdateAvailability m_updates;
    MacSelfUpdater m_selfUpdater;
    MacApplicationAppearance m_applicationAppearance;
    MacAppearancePreferences m_appearance;
    // The glow of the panel's root view, made with the panel.
    std::unique_ptr<MacGlowVisualModel> m_panelGlow;
    std::unique_ptr<MacStatusItemController> m_statusItem;
    // Before the windows that shape their input with it.
    std::unique_ptr<InputShape> m_displayInputShape;  // when the services name none
    MacFloatingPrefs m_floatingPrefs;
    std::unique_ptr<MacFloatingController> m_floating;
    MacStripPrefs m_stripPrefs;
    std::unique_ptr<MacStripController> m_strip;
    MacPanelController m_panelController;
    MacClickThrough m_panelClickThrough;
    QPointer<MacPanelResizeOverlay> m_panelResizeOverlay;
    MacShortcutEscape m_shortcutEscape;
    std::unique_ptr<MacHotKey> m_escapeHotKey;
    std::unique_ptr<MacScreenLock> m_screenLock;
    std::unique_ptr<MacPanelEventMonitor> m_keyMonitor;
    std::unique_ptr<MacMicrophoneAnnouncer> m_microphoneAnnouncer;
    // Whether any surface was visible at the last look; none before the first.
    std::optional<bool> m_surfaceVisible;
    std::unique_ptr<LocalPlaybackSampler> m_playbackSampler;
    AsyncTask m_launch;
    bool m_terminated = false;
};
