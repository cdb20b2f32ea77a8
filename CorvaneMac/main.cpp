#include "app/MacAppDelegate.h"
#include "app/TerminationSignals.h"
#include "design/MacScrollBarStyle.h"
#include "hub/DesktopBootstrap.h"
#include "platform/A11yScreenReaderStatus.h"
#include "platform/ApplicationModifierKeyMonitor.h"
#include "platform/DBusSingleInstance.h"
#include "platform/Logging.h"
#include "platform/LogindScreenLockProbe.h"
#include "platform/MediaDevicesInputWatcher.h"
#include "platform/PortalAppearanceSource.h"
#include "platform/PsiMemoryPressureSource.h"
#include "platform/QtAudioCapture.h"
#include "platform/QtPasteboard.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/SessionBusAddress.h"
#include "platform/SystemClock.h"
#include "platform/SystemdUserServiceProbe.h"
#include "platform/TaskShutdown.h"
#include "platform/TimerSleeper.h"
#include "platform/UserDefaults.h"
#include "platform/X11ActiveDesktopWatcher.h"
#include "platform/X11BlurBehind.h"
#include "platform/X11BoundingShape.h"
#include "platform/X11CompositingWatcher.h"
#include "platform/X11HotKeyGrabber.h"
#include "platform/X11ModifierKeyMonitor.h"
#include "platform/X11OutsideClickMonitor.h"
#include "platform/X11PointerMotionMonitor.h"
#include "shell/TrayStatusItem.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusError>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    // Checked before anything touches the bus: asked for a bus it cannot find, the D-Bus libraries
    // would start one of their own, with a keyring that asks to be unlocked and a second instance.
    if (!knownSessionBusAddress()) {
        std::fputs("CorvaneMac needs the session bus (D-Bus) of a desktop session, and none is known: "
                   "DBUS_SESSION_BUS_ADDRESS is not set and $XDG_RUNTIME_DIR/bus does not exist.\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "CorvaneMac needs the session bus (D-Bus) of a desktop session and cannot reach it: %s\n",
                     qUtf8Printable(QDBusConnection::sessionBus().lastError().message()));
        return 1;
    }
    // An accessory: closing the panel never ends the program; only Quit (or a termination signal) does.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("CorvaneMac"));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setStyle(new MacScrollBarStyle);
    const TerminationSignals terminationSignals;

    // A second start shows the running instance's panel and ends.
    DBusSingleInstance instance(QDBusConnection::sessionBus());
    const DBusSingleInstance::Claim claim = instance.claim();
    if (!instance.problem().isEmpty())
        qCWarning(lcApplication, "One instance per session: %s", qUtf8Printable(instance.problem()));
    if (claim == DBusSingleInstance::Claim::handedOver)
        return 0;

    SecretServiceKeychain keychain;
    TrayStatusItem statusItem;
    SystemClock clock;
    TimerSleeper sleeper;
    UserDefaults defaults;
    PortalAppearanceSource appearanceSource(QDBusConnection::sessionBus());
    X11BlurBehind blurBehind;
    X11OutsideClickMonitor outsideClicks;
    X11PointerMotionMonitor pointerMotion;
    X11CompositingWatcher compositing;
    X11BoundingShape boundingShape;
    X11ActiveDesktopWatcher activeDesktop;
    MediaDevicesInputWatcher inputDevices;
    A11yScreenReaderStatus screenReader(QDBusConnection::sessionBus());
    PsiMemoryPressureSource memoryPressure(sleeper);
    QtPasteboard pasteboard(sleeper);
    MacAppDelegate::Services services;
    services.keychain = &keychain;
    services.statusItem = &statusItem;
    services.clock = &clock;
    services.sleeper = &sleeper;
    services.defaults = &defaults;
    services.appearanceSource = &appearanceSource;
    services.blurBehind = &blurBehind;
    services.serviceProbe = std::make_shared<SystemdUserServiceProbe>();
    services.screenLockProbe =
        std::make_shared<LogindScreenLockProbe>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    services.makeHotKeyGrabber = [] { return std::make_unique<X11HotKeyGrabber>(); };
    // Where the desktop lets no application follow the others' keys, Corvane's own windows still do.
    services.makeModifierKeyMonitor = []() -> std::unique_ptr<ModifierKeyMonitor> {
        auto desktop = std::make_unique<X11ModifierKeyMonitor>();
        if (desktop->available())
            return desktop;
        return std::make_unique<ApplicationModifierKeyMonitor>();
    };
    services.makeAudioCapture = [&sleeper] { return std::make_unique<QtAudioCapture>(&sleeper); };
    services.outsideClicks = &outsideClicks;
    services.pointerMotion = &pointerMotion;
    services.compositing = &compositing;
    services.boundingShape = &boundingShape;
    services.inputDevices = &inputDevices;
    services.activeDesktop = &activeDesktop;
    services.screenReader = &screenReader;
    services.memoryPressure = &memoryPressure;
    services.pasteboard = &pasteboard;
    services.bootstrapFiles = desktopBootstrapFiles();
    auto delegate = std::make_unique<MacAppDelegate>(std::move(services));
    QObject::connect(&instance, &DBusSingleInstance::reopenRequested, delegate.get(),
                     &MacAppDelegate::applicationShouldHandleReopen);
    delegate->launch();
    QApplication::exec();
    // Every task is cancelled and runs to its end while what it may use still exists; so do the
    // tasks the delegate's models cancel as they go.
    TaskShutdown::cancelAll();
    TaskShutdown::letTasksFinish(std::chrono::seconds(2));
    delegate.reset();
    TaskShutdown::letTasksFinish(std::chrono::seconds(2));
    return 0;
}
