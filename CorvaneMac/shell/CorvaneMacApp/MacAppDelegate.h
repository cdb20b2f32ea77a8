#pragma once

#include "design/MacAppearancePreferences.h"
#include "design/MacApplicationAppearance.h"
#include "hub/MacPairingPersistence.h"
#include "live/MacHubModel.h"
#include "platform/AsyncTask.h"
#include "shell/CorvaneMacApp/MacShortcutEscape.h"
#include "shell/CorvanePanel.h"
#include "shell/MacPanelController.h"
#include "shell/MacPanelState.h"
#include "shell/MacStatusItemController.h"
#include "shell/MacStripPrefs.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppearanceSource;
class Clock;
class Keychain;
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
        std::shared_ptr<UserServiceProbe> serviceProbe;
        // Candidate desktop bootstrap pairing files, in the order they are tried.
        QStringList bootstrapFiles;
        // The application never asks; a host that keeps remote pairings for review may.
        bool confirmStoredPairingOnLaunch = false;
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
    MacPanelState& presentation() { return m_presentation; }
    MacAppearancePreferences& appearance() { return m_appearance; }
    MacStripPrefs& stripPrefs() { return m_stripPrefs; }
    MacPanelController& panelController() { return m_panelController; }
    // None until launching finished.
    MacStatusItemController* statusItem() const { return m_statusItem.get(); }
    MacShortcutEscape& shortcutEscape() { return m_shortcutEscape; }

    // Screen lock: a lock or screensaver notification arrived, and the session's own probes.
    bool screenLockReported = false;
    bool screenSaverRunning = false;
    // None: unknown, which counts as locked.
    std::function<std::optional<bool>()> sessionIsLocked = [] { return std::optional<bool>(); };
    std::function<std::optional<bool>()> sessionScreenSaverRunning = [] { return std::optional<bool>(); };
    // Neither lock flag is set and the session answers that it is unlocked.
    bool screenKnownUnlocked() const;

Q_SIGNALS:
    // After the launch sequence's last step.
    void didFinishLaunching();

private:
    static QCoro::Task<> launchUnlessGone(QPointer<MacAppDelegate> self, CancelToken token);
    // The panel's root view, built once when the panel is first shown; none leaves it empty.
    QWidget* makePanelContent();
    void installPanelStateCallbacks();
    void wirePanelController();
    void startStatusItem();
    MacHubStatusInput hubStatusInput() const;
    // The status item is not visibly on a screen, or a pairing needs the user.
    bool panelOpensAtLaunch() const;
    MacPanelPage initialPage() const;

    Services m_services;
    MacPairingPersistence m_pairingPersistence;
    std::unique_ptr<MacHubModel> m_hub;
    MacPanelState m_presentation;
    MacApplicationAppearance m_applicationAppearance;
    MacAppearancePreferences m_appearance;
    std::unique_ptr<MacStatusItemController> m_statusItem;
    MacStripPrefs m_stripPrefs;
    MacPanelController m_panelController;
    MacShortcutEscape m_shortcutEscape;
    AsyncTask m_launch;
    bool m_terminated = false;
};
