/*
 * Builds the application's models, connects them and takes them through launch and shutdown.
 * launch() starts a task that waits for the hub to load its pairing, then picks the first page and
 * installs the hooks, surfaces and monitors in a fixed order. The panel controller and the panel
 * state call back through hooks that hold a QPointer to the delegate, and the panel's content is
 * made through one of them. Two members steer the order of events: m_statusItem marks that
 * launching got past the hub's start, and m_terminated stops a launch still waiting when the
 * application quits.
 */
#include "app/MacAppDelegate.h"

#include "app/LocalPlaybackSampler.h"
#include "attention/MacAttentionModel.h"
#include "design/MacEnvironment.h"
#include "live/MacLocalPlayback.h"
#include "panelroot/MacPanelRoot.h"
#include "platform/Clock.h"
#include "platform/StatusItem.h"
#include "platform/UserDefaults.h"
#include "platform/X11InputShape.h"
#include "shell/MacMicrophoneAnnouncer.h"
#include "shell/MacPanelEventMonitor.h"
#include "shell/MacPanelGeometry.h"
#include "shell/MacRoundedWindowShape.h"
#include "speech/MacWhisperProcessBackend.h"
#include "speaker/MacGlowVisualModel.h"
#include "strip/MacFloatingController.h"
#include "strip/MacFloatingWindow.h"
#include "strip/MacStripController.h"
#include "talk/MacHotKey.h"
#include "talk/TalkRecorder.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"
#include "update/MacBundle.h"
#include "update/UpdateEnvironmentKeys.h"
#include "update/UpdateOrigin.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {


// Runs inside the constructor's initialiser list, so it may use only members declared before
// m_hub: the services, the pairing persistence and the voice input preferences.
MacHubModel::Services hubServices(const MacAppDelegate::Services& services, MacPairingPersistence& persistence,
                                  const MacVoiceInputPrefs& voiceInputPrefs)
{
    MacHubModel::Services hub;
    hub.store = MacHubPairingStore::persistent(persistence);
    hub.bootstrapFiles = services.bootstrapFiles;
    hub.defaults = services.defaults;
    hub.clock = services.clock;
    hub.sleeper = services.sleeper;
    hub.serviceProbe = services.serviceProbe;
    // Keeps a plain pointer to the preferences. That holds because m_voiceInputPrefs is declared
    // before m_hub, so it is built earlier and destroyed later than the hub model that calls this.
    hub.effectiveCooldown = [prefs = &voiceInputPrefs](std::optional<double> suggested) {
        return prefs->effectiveCooldownSeconds(suggested);
    };
    hub.confirmStoredPairingOnLaunch = services.confirmStoredPairingOnLaunch;
    return hub;
}

// Settles both fallbacks before the checker is built: an empty fetcher becomes the default one,
// and an empty bundleRoot means the version is read from the running application's bundle. The
// fetcher is copied out of the constant services, so m_services keeps its own.
UpdateAvailability::Setup updateSetup(const MacAppDelegate::Services& services)
{
    UpdateAvailability::Fetcher fetcher =
        services.updateFetcher ? services.updateFetcher : UpdateAvailability::defaultFetcher();
    const MacBundle bundle = services.bundleRoot.isEmpty() ? MacBundle::main() : MacBundle(services.bundleRoot);
    return {ReleaseVersion::fromBundle(bundle), ApplicationPlatform, updateFeedURL(), std::move(fetcher)};
}

}  // namespace

// Members are built in the order the header declares them, and several take references to earlier
// ones, so moving a declaration can hand out an object that is not built yet. For example,
// m_panelClickThrough calls inputShape() here, which needs m_displayInputShape already set. The
// keychain, defaults, clock, sleeper and appearance source are dereferenced without a check and
// must not be null.
MacAppDelegate::MacAppDelegate(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_pairingPersistence(*m_services.keychain, *m_services.defaults, *m_services.clock)
    , m_voiceInputPrefs(*m_services.defaults)
    , m_whisperModels(m_voiceInputPrefs)
    , m_localSTT({&m_voiceInputPrefs, &m_whisperModels, std::make_shared<MacWhisperProcessBackend>(), m_services.clock,
                  m_services.sleeper, m_services.memoryPressure})
    , m_sendEarcon(m_voiceInputPrefs)
    , m_hub(std::make_unique<MacHubModel>(hubServices(m_services, m_pairingPersistence, m_voiceInputPrefs)))
    , m_talk(*m_services.defaults, *m_services.clock, *m_services.sleeper)
    , m_onDeviceRecognition(*m_services.defaults)
    , m_presentation(MacPanelPage::home, *m_services.clock, *m_services.sleeper)
    , m_updates(*m_services.defaults, *m_services.clock, updateSetup(m_services))
    , m_applicationAppearance(*m_services.appearanceSource)
    , m_appearance(*m_services.defaults, &m_applicationAppearance)
    , m_displayInputShape(m_services.inputShape ? nullptr : std::make_unique<X11InputShape>())
    , m_floatingPrefs(*m_services.defaults)
    , m_stripPrefs(*m_services.defaults)
    , m_panelController(m_presentation, m_appearance, m_stripPrefs, *m_services.clock)
    , m_panelClickThrough(inputShape(), m_services.pointerMotion)
{
    if (m_services.screenLockProbe)
        m_screenLock = std::make_unique<MacScreenLock>(*m_services.screenLockProbe);
    // A quit asked for by the panel's terminate hook or by the self-updater also ends up here,
    // since both call QCoreApplication::quit().
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MacAppDelegate::applicationWillTerminate);
    // The new copy is installed and waits for this process to end.
    connect(&m_selfUpdater, &MacSelfUpdater::terminationRequested, this, [] { QCoreApplication::quit(); });
}

// One of the two shapes is there in either case: the constructor makes m_displayInputShape exactly
// when the services name none.
InputShape& MacAppDelegate::inputShape()
{
    return m_services.inputShape ? *m_services.inputShape : *m_displayInputShape;
}

MacAppDelegate::~MacAppDelegate()
{
    // Reaches a launch task that has not begun its work yet; one already waiting for the hub is
    // stopped by the guard in applicationDidFinishLaunching().
    m_launch.cancel();
    m_playbackSampler.reset();  // its thread ends before what its reads use
}

// Creates the model as a side effect, even when called from a hook that only asks a question. Code
// that must not create it reads m_threads directly, as dictating() does.
MacThreadsModel& MacAppDelegate::threads()
{
    if (!m_threads) {
        MacThreadsModel::Services services{&m_localSTT, m_services.clock, {}};
        services.voice = {&m_voiceInputPrefs, recordingServices(), &m_sendEarcon, m_services.screenReader,
                          m_services.sleeper};
        m_threads = std::make_unique<MacThreadsModel>(*m_hub, std::move(services));
    }
    return *m_threads;
}

MacAttentionModel& MacAppDelegate::attention()
{
    if (!m_attention)
        m_attention = std::make_unique<MacAttentionModel>(*m_hub, *m_services.clock);
    return *m_attention;
}

// Without a threads model no thread can be recording, so the answer is no and nothing is created.
// Otherwise one cached model with a recorder is enough.
bool MacAppDelegate::dictating() const
{
    if (!m_threads)
        return false;
    const auto& models = m_threads->models();
    return std::any_of(models.begin(), models.end(), [](const MacThreadModel* model) { return model->recorder(); });
}

bool MacAppDelegate::panelIsKey() const
{
    const CorvanePanel* panel = m_panelController.panel();
    return panel && panel->isKey();
}

bool MacAppDelegate::panelVisible() const
{
    const CorvanePanel* panel = m_panelController.panel();
    return panel && panel->isVisible();
}

// Launch ---------------------------------------------------------------------------------------

void MacAppDelegate::launch()
{
    m_launch = AsyncTask::start("application launch", [self = QPointer(this)](CancelToken token) {
        return launchUnlessGone(self, std::move(token));
    });
}

// Static, with its arguments taken by value, so the coroutine's frame holds its own QPointer and
// token. It can then find out that the delegate has gone without touching it.
QCoro::Task<> MacAppDelegate::launchUnlessGone(QPointer<MacAppDelegate> self, CancelToken token)
{
    // The task starts a turn later; the delegate may have gone or quit meanwhile.
    if (self && !token.isCancelled())
        co_await self->applicationDidFinishLaunching();
}

QCoro::Task<> MacAppDelegate::applicationDidFinishLaunching()
{
    // The delegate may be destroyed while the hub starts. After the wait, this pointer is tested
    // before any member is read, which is why it comes first in the condition below.
    const QPointer<MacAppDelegate> guard(this);
    m_applicationAppearance.setAppearance(m_appearance.selection());
    // The panel controller took the appearance's UI scale when it was made.
    m_presentation.setPin(m_stripPrefs.pinned());
    m_presentation.collapseSpeakersWhenPinned();
    // No activation policy to set: the application never has a dock icon or a menu bar here.
    TalkRecorder::removeLeftovers();
    // The pairing is read (or imported) before the first page can be chosen.
    co_await m_hub->start();
    // Quitting during the wait sets m_terminated. Returning here leaves the status item, hooks and
    // monitors unmade, which matches the early return in applicationWillTerminate().
    if (!guard || m_terminated)
        co_return;
    // From here to the end nothing suspends, so the steps run as one block. The page depends on
    // the pairing just loaded, and panelOpensAtLaunch() dereferences m_statusItem, so the status
    // item must be started before that question is asked.
    m_presentation.reset(initialPage());
    installPanelStateHooks();
    startStatusItem();
    startFloatingPanel();
    startStrip();
    installShortcutEscape();
    observeModels();
    installEventMonitors();
    installScreenLock();
    installInputListener();
    installTalkHooks();
    lowResourceChanged(m_appearance.lowResource());
    attachTalk();
    if (panelOpensAtLaunch())
        m_presentation.show(MacPanelShowMode::show);
    reopenFloatingPanel();
    restoreStripLayout();
    Q_EMIT didFinishLaunching();
}

// A pairing awaiting confirmation goes first, even if the hub also has an active one. With
// neither, the pairing page is shown.
MacPanelPage MacAppDelegate::initialPage() const
{
    if (m_hub->pairingToConfirm())
        return MacPanelPage::verify;
    return m_hub->pairing() ? MacPanelPage::home : MacPanelPage::pairing;
}

// Having no pairing at all is not a reason to open: with nothing bootstrapped, nothing to confirm
// and a visible status item, all three tests are false and the panel stays closed until asked for.
bool MacAppDelegate::panelOpensAtLaunch() const
{
    return m_hub->didBootstrapPairing() || m_hub->pairingToConfirm() || !m_statusItem->statusItemVisible();
}

// Starts from the hooks the panel controller supplies and adds those that need talk, threads, the
// hub or the strip. The controller is wired first, and the complete set is handed to the panel
// state once, at the end.
void MacAppDelegate::installPanelStateHooks()
{
    wirePanelController();
    const QPointer<MacAppDelegate> self(this);
    MacPanelStateHooks hooks = m_panelController.panelStateHooks();
    hooks.terminate = [] { QCoreApplication::quit(); };
    hooks.pauseReview = [self] {
        if (self)
            self->m_talk.pauseAutoSend();
    };
    // Stops both kinds of voice input, the push-to-talk and the threads' own. The controller's
    // cancelTalkAndVoice hook comes through here too, so a change applies to both.
    hooks.cancelTalk = [self] {
        if (!self)
            return;
        self->m_talk.cancel();
        self->threads().cancelAllVoice();
    };
    hooks.talkProtected = [self] {
        return self && (self->m_talk.isTalkProtected() || self->threads().hasVoiceActivity());
    };
    hooks.micFlowActive = [self] { return self && (self->m_talk.isMicFlowActive() || self->dictating()); };
    // Prefers the active pairing over the one to confirm, the reverse of initialPage(). The empty
    // optional is spelled out because a lambda's return statements must all deduce the same type.
    hooks.pairingSnapshot = [self] {
        if (!self)
            return std::optional<Pairing>();
        return self->m_hub->pairing() ? self->m_hub->pairing() : self->m_hub->pairingToConfirm();
    };
    // The strip exists once launching made it.
    hooks.collapse = [self] {
        if (self && self->m_strip)
            self->collapseToStrip();
    };
    m_presentation.install(std::move(hooks));
}

// These hooks are installed before the status item and the strip are started, so those that use
// either test for it as well as for the delegate. Until then they answer false or an empty
// optional, or do nothing.
void MacAppDelegate::wirePanelController()
{
    const QPointer<MacAppDelegate> self(this);
    MacPanelHooks hooks;
    hooks.makeContent = [self] { return self ? self->makePanelContent() : nullptr; };
    hooks.windowMade = [self](QWidget& panel) {
        if (self)
            self->shapeWindow(panel, MacPanelRoot::CornerRadius);
    };
    hooks.screenKnownUnlocked = [self] { return self && self->screenKnownUnlocked(); };
    hooks.menuTracking = [self] { return self && self->m_statusItem && self->m_statusItem->menuTracking(); };
    hooks.statusAnchor = [self] {
        return self && self->m_statusItem ? self->m_statusItem->statusAnchor() : std::optional<QRectF>();
    };
    hooks.stripVisible = [self] { return self && self->m_strip && self->m_strip->window() && self->m_strip->window()->isVisible(); };
    hooks.stripFrame = [self] {
        if (!self || !self->m_strip || !self->m_strip->window())
            return std::optional<QRectF>();
        return std::optional(self->m_strip->window()->frame());
    };
    hooks.hideStrip = [self] {
        if (self && self->m_strip)
            self->m_strip->hide();
    };
    hooks.setStripPin = [self](bool pinned) {
        if (self && self->m_strip)
            self->m_strip->setPinned(pinned);
    };
    hooks.setPanelIsKey = [self](bool key) {
        if (self)
            self->m_talk.setPanelIsKey(key);
    };
    // The same condition as the panel state's micFlowActive hook; the two need to change together.
    hooks.voiceCaptureActive = [self] { return self && (self->m_talk.isMicFlowActive() || self->dictating()); };
    hooks.pauseAutoSend = [self] {
        if (self)
            self->m_talk.pauseAutoSend();
    };
    hooks.countdownRunning = [self] { return self && self->m_talk.counting(); };
    hooks.talkStartedFromShortcut = [self] { return self && self->m_talk.startedFromShortcut(); };
    // Looks the hook up when called, not when wired, because the panel state receives its hooks
    // only after this method has returned.
    hooks.cancelTalkAndVoice = [self] {
        if (self)
            self->m_presentation.hooks().cancelTalk();
    };
    hooks.interruptTalk = [self] {
        if (self)
            self->interruptTalk();
    };
    hooks.syncEscape = [self] {
        if (self)
            self->syncShortcutEscape();
    };
    hooks.releaseEscape = [self] {
        if (self)
            self->releaseShortcutEscape();
    };
    hooks.editsThreadDraft = [self] { return self && self->editsThreadDraft(); };
    hooks.sendThreadDraft = [self] { return self && self->sendThreadDraft(); };
    hooks.pasteImage = [self] { return self && self->pasteImage(); };
    wirePanelChrome(hooks);
    m_panelController.install(std::move(hooks));
}

// Fills in the caller's hooks by reference, so it has to run before they are moved into the
// controller. The overlay is made later, with the panel's content; until then the resize hook does
// nothing.
void MacAppDelegate::wirePanelChrome(MacPanelHooks& hooks)
{
    const QPointer<MacAppDelegate> self(this);
    hooks.setResizeEnabled = [self](bool enabled) {
        if (self && self->m_panelResizeOverlay)
            self->m_panelResizeOverlay->setResizeEnabled(enabled);
    };
    hooks.updateClickThrough = [self](bool active, bool tracksHover) {
        if (!self)
            return;
        MacClickThrough& clickThrough = self->m_panelClickThrough;
        // The monitors are refreshed only when the active state flips, and after the new value is
        // stored. A call that goes from active to active with another tracksHover skips them, but
        // still updates the click-through and passes the hover setting on.
        if (clickThrough.active != active) {
            clickThrough.active = active;
            clickThrough.refreshMonitors();
        }
        clickThrough.update();
        clickThrough.setTracksHover(tracksHover);
    };
    // The strip re-checks its own click-through after its pin change.
    hooks.refreshClickThrough = [self] {
        if (self)
            self->m_panelClickThrough.update();
    };
}

void MacAppDelegate::addPanelChrome(QWidget& container)
{
    auto* overlay = new MacPanelResizeOverlay(&container);
    const QPointer<MacAppDelegate> self(this);
    MacResizeOverlayHooks resize;
    // The limits are worked out at each call, so they follow the UI scale the controller applies
    // at that moment; a scale of 1.0 stands in once the delegate is gone.
    resize.minSizeProvider = [self] {
        return panelMinSize(self ? self->m_panelController.appliedUIScale() : 1.0);
    };
    resize.maxSizeProvider = [self] {
        return panelMaxSize(self ? self->m_panelController.appliedUIScale() : 1.0);
    };
    resize.onResizeStateChanged = [self](bool resizing) {
        if (self)
            self->m_panelController.setResizing(resizing);
    };
    // The overlay's frame is in Qt's coordinates; the controller saves its own y-up frame.
    resize.onResizeCommitted = [self](const QRectF&) {
        if (self && self->m_panelController.panelFrame())
            self->m_panelController.savePanelFrame(*self->m_panelController.panelFrame());
    };
    overlay->install(std::move(resize));
    m_panelResizeOverlay = overlay;
    m_panelClickThrough.window = m_panelController.panel();
    MacClickThroughHooks clickThrough;
    // Passes on changes only: a report of inside while the panel state already says inside is
    // dropped.
    clickThrough.pointerInside = [self](bool inside) {
        if (self && self->m_presentation.pointerInside() != inside)
            self->m_presentation.setPointerInside(inside);
    };
    m_panelClickThrough.install(std::move(clickThrough));
}

void MacAppDelegate::shapeWindow(QWidget& window, qreal cornerRadius)
{
    if (m_services.compositing && m_services.boundingShape)
        new MacRoundedWindowShape(window, cornerRadius, *m_services.compositing, *m_services.boundingShape);
}

// Returns a container without a parent, so the caller has to take it over. The glow model stays
// with the delegate and is replaced on each call, which would destroy the one an earlier root view
// was given; hence one content per panel.
QWidget* MacAppDelegate::makePanelContent()
{
    m_panelGlow = std::make_unique<MacGlowVisualModel>();
    MacPanelRoot::Options options;
    options.meterRoot = [] { return MacLocalPlayback::speakerRoot(QDir::homePath()); };
    options.voiceInput = {&m_voiceInputPrefs, &m_whisperModels, &m_localSTT, &m_onDeviceRecognition};
    const QPointer<MacAppDelegate> self(this);
    // The root view reports which areas take the pointer; they are stored before update() so that
    // it works with the new list.
    options.interactiveRegions = [self](const QList<QRectF>& regions) {
        if (!self)
            return;
        self->m_panelClickThrough.regions = regions;
        self->m_panelClickThrough.update();
    };
    auto* container = new QWidget;
    // The update checker for the home page's dot and the settings page, which also gets the
    // self-updater.
    MacEnvironment::write<UpdateAvailabilityKey>(container, &m_updates);
    MacEnvironment::write<MacSelfUpdaterKey>(container, &m_selfUpdater);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MacPanelRoot({*m_hub, m_talk, m_presentation, threads(), attention()},
                                       {m_appearance, m_applicationAppearance, *m_services.clock,
                                        *m_services.sleeper, m_services.blurBehind, m_services.screenReader,
                                        m_services.pasteboard},
                                       *m_panelGlow, std::move(options)));
    // Comes after the root view is in the layout: Qt stacks a later child above its earlier
    // siblings, which puts the resize overlay on top of the content.
    addPanelChrome(*container);
    return container;
}

// Shutdown -------------------------------------------------------------------------------------

void MacAppDelegate::applicationShouldHandleReopen()
{
    // A request that arrives before the status item exists is dropped, not kept; launching then
    // decides by itself whether the panel opens.
    if (m_statusItem)
        m_presentation.show(MacPanelShowMode::show);
}

void MacAppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    // Set before any other step, so a second call returns at once and a launch still waiting for
    // the hub gives up when it resumes.
    m_terminated = true;
    m_updates.cancelCheck();
    m_localSTT.unload();
    // Without a status item, launching never got past the hub's start, so there is no talk,
    // monitor or listener to take down. Returning also keeps threads() below from creating its
    // model during a quit.
    if (!m_statusItem)
        return;
    releaseShortcutEscape();
    m_talk.cancel();
    threads().cancelAllVoice();
    m_presentation.stopPairing();
    removeEventMonitors();
    removeInputListener();
}
