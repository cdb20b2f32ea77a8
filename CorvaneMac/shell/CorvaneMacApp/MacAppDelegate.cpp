/*
 * Starts the application's models, connects them and stops pairing when the application quits.
 * launch() defers to applicationDidFinishLaunching(), which applies the stored preferences, awaits
 * the hub, then installs the callbacks, creates the status item and opens the panel if needed. The
 * existence of the status item doubles as the sign that launching got that far, and m_terminated
 * stops a launch overtaken by a quit. The panel and the status item ask for what they need through
 * hooks, which read the current state at each call.
 */
#include "shell/CorvaneMacApp/MacAppDelegate.h"

#include "platform/StatusItem.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString StripCollapsedKey = u"cv.mac.strip.collapsed"_s;

MacHubModel::Services hubServices(const MacAppDelegate::Services& services, MacPairingPersistence& persistence)
{
    MacHubModel::Services hub;
    hub.store = MacHubPairingStore::persistent(persistence);
    hub.bootstrapFiles = services.bootstrapFiles;
    hub.defaults = services.defaults;
    hub.clock = services.clock;
    hub.sleeper = services.sleeper;
    hub.serviceProbe = services.serviceProbe;
    hub.confirmStoredPairingOnLaunch = services.confirmStoredPairingOnLaunch;
    return hub;
}

}  // namespace

// Members are initialised in the order the header declares them: m_services first, since the later
// initialisers read it and not the moved-from parameter, then the persistence that the hub's store
// is built on, and the models before the panel controller that takes them. The service pointers
// are dereferenced here, so they must not be null.
MacAppDelegate::MacAppDelegate(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_pairingPersistence(*m_services.keychain, *m_services.defaults, *m_services.clock)
    , m_hub(std::make_unique<MacHubModel>(hubServices(m_services, m_pairingPersistence)))
    , m_presentation(MacPanelPage::home, *m_services.clock, *m_services.sleeper)
    , m_applicationAppearance(*m_services.appearanceSource)
    , m_appearance(*m_services.defaults, &m_applicationAppearance)
    , m_stripPrefs(*m_services.defaults)
    , m_panelController(m_presentation, m_appearance, m_stripPrefs, *m_services.clock)
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MacAppDelegate::applicationWillTerminate);
}

MacAppDelegate::~MacAppDelegate()
{
    m_launch.cancel();
}

bool MacAppDelegate::screenKnownUnlocked() const
{
    // Comparing with false is deliberate: an empty optional is not equal to false, so an unknown
    // state counts as locked. Writing !sessionIsLocked() would turn unknown into unlocked.
    return !screenLockReported && !screenSaverRunning && sessionIsLocked() == false;
}

// Launch ---------------------------------------------------------------------------------------

void MacAppDelegate::launch()
{
    // The weak pointer and the token go by value into a static coroutine, so its frame does not
    // depend on a delegate that may be gone.
    m_launch = AsyncTask::start("application launch", [self = QPointer(this)](CancelToken token) {
        return launchUnlessGone(self, std::move(token));
    });
}

QCoro::Task<> MacAppDelegate::launchUnlessGone(QPointer<MacAppDelegate> self, CancelToken token)
{
    // The task starts a turn later; the delegate may have gone or quit meanwhile.
    if (self && !token.isCancelled())
        co_await self->applicationDidFinishLaunching();
}

QCoro::Task<> MacAppDelegate::applicationDidFinishLaunching()
{
    const QPointer<MacAppDelegate> guard(this);
    // Applied before the first suspension, so the stored look is in place however long the hub
    // takes.
    m_applicationAppearance.setAppearance(m_appearance.selection());
    m_panelController.applyUIScale(m_appearance.uiScale());
    m_presentation.setPin(m_stripPrefs.pinned());
    m_presentation.collapseSpeakersWhenPinned();
    // The first page and the decision to open the panel both read the hub's pairings, so its start
    // has to finish first.
    co_await m_hub->start();
    // The delegate may have been deleted during the wait. The guard comes first because reading
    // m_terminated would then touch a dead object.
    if (!guard || m_terminated)
        co_return;
    m_presentation.reset(initialPage());
    installPanelStateCallbacks();
    // Comes before panelOpensAtLaunch(), which dereferences m_statusItem, and after the callbacks,
    // so that a panel shown below finds its hooks in place.
    startStatusItem();
    if (panelOpensAtLaunch())
        m_presentation.show(MacPanelShowMode::show);
    Q_EMIT didFinishLaunching();
}

MacPanelPage MacAppDelegate::initialPage() const
{
    // A pairing that awaits confirmation takes precedence, even if the hub also has an active one.
    if (m_hub->pairingToConfirm())
        return MacPanelPage::verify;
    return m_hub->pairing() ? MacPanelPage::home : MacPanelPage::pairing;
}

bool MacAppDelegate::panelOpensAtLaunch() const
{
    return m_hub->didBootstrapPairing() || m_hub->pairingToConfirm() || !m_statusItem->statusItemVisible();
}

void MacAppDelegate::installPanelStateCallbacks()
{
    wirePanelController();
    m_panelController.installPanelStateCallbacks();
    const QPointer<MacAppDelegate> self(this);
    m_presentation.terminate = [] { QCoreApplication::quit(); };
    m_presentation.pairingSnapshot = [self] {
        if (!self)
            return std::optional<Pairing>();
        return self->m_hub->pairing() ? self->m_hub->pairing() : self->m_hub->pairingToConfirm();
    };
}

void MacAppDelegate::wirePanelController()
{
    const QPointer<MacAppDelegate> self(this);
    MacPanelHooks& hooks = m_panelController.hooks;
    hooks.makeContent = [self] { return self ? self->makePanelContent() : nullptr; };
    hooks.screenKnownUnlocked = [self] { return self && self->screenKnownUnlocked(); };
    // The hooks are wired before startStatusItem(), so m_statusItem can still be null here and in
    // statusAnchor.
    hooks.menuTracking = [self] { return self && self->m_statusItem && self->m_statusItem->menuTracking(); };
    hooks.statusAnchor = [self] {
        return self && self->m_statusItem ? self->m_statusItem->statusAnchor() : std::optional<QRectF>();
    };
}

QWidget* MacAppDelegate::makePanelContent()
{
    return nullptr;
}

void MacAppDelegate::startStatusItem()
{
    m_statusItem = std::make_unique<MacStatusItemController>(*m_services.statusItem, m_presentation, m_appearance,
                                                             *m_services.clock, *m_services.sleeper);
    const QPointer<MacAppDelegate> self(this);
    MacStatusHooks& hooks = m_statusItem->hooks;
    // Installed before start(), so the hook is ready for anything the item asks from then on.
    hooks.hub = [self] { return self ? self->hubStatusInput() : MacHubStatusInput(); };
    m_statusItem->start();
}

MacHubStatusInput MacAppDelegate::hubStatusInput() const
{
    MacHubStatusInput input;
    input.paired = m_hub->pairing().has_value();
    input.awaitingConfirmation = m_hub->pairingToConfirm().has_value();
    input.reachable = m_hub->reachable();
    const MacServiceStatus& services = m_hub->localServiceStatus();
    input.agentsRunning = services.relay == MacServiceStatus::State::running
                          && services.speaker == MacServiceStatus::State::running;
    // Counts as not muted while the hub has no state yet.
    input.muted = m_hub->state() && m_hub->state()->muted;
    return input;
}

void MacAppDelegate::applicationShouldHandleReopen()
{
    // Before the status item exists this does nothing; the launch sequence decides by itself
    // whether to open the panel.
    if (m_statusItem)
        m_presentation.show(MacPanelShowMode::show);
}

// Shutdown -------------------------------------------------------------------------------------

void MacAppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    // Set before the status item check: after a quit during the hub's start,
    // applicationDidFinishLaunching() must find it true when it resumes, or it would go on to
    // create the status item.
    m_terminated = true;
    if (!m_statusItem)
        return;
    m_presentation.stopPairing();
}
