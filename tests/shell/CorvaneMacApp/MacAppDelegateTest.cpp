/*
 * Launches an application delegate on fake platform services and a local test hub, and checks what
 * launch, reopen, termination and SIGTERM lead to. A test first puts a pairing in the fake
 * keychain and defaults, or leaves a bootstrap file, then builds the delegate and runs its launch
 * task. That order is needed because the delegate receives its services and launch options at
 * construction. The fakes belong to the fixture and outlast a delegate, so what one launch stored
 * is still there for the next unless the test removes it.
 */
#include "shell/CorvaneMacApp/MacAppDelegate.h"

#include "hub/MacPairingPersistence.h"
#include "platform/UserDefaults.h"
#include "shell/CorvaneMacApp/TerminationSignals.h"
#include "shell/CorvanePanel.h"
#include "support/FakeAppearanceSource.h"
#include "support/FakeKeychain.h"
#include "support/FakeStatusItem.h"
#include "support/FakeUserServiceProbe.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"
#include "support/TestHub.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QJsonObject stateJson()
{
    QJsonObject state;
    state.insert(u"speaker"_s, u"mac"_s);
    state.insert(u"muted"_s, false);
    state.insert(u"devices"_s, QJsonArray());
    return state;
}

QJsonObject sessionsJson()
{
    QJsonObject sessions;
    sessions.insert(u"sessions"_s, QJsonArray());
    return sessions;
}

// Child processes of this process, from every thread's list.
QStringList childProcesses()
{
    // Linux lists under a thread's children file just the children which that thread started, so
    // reading the main thread's file alone would miss a process started from a worker. The ids are
    // separated by spaces with one at the end, hence the skipped empty parts. A thread that ends
    // before its file is opened is passed over.
    QStringList children;
    const QDir tasks(u"/proc/%1/task"_s.arg(::getpid()));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task + u"/children"_s));
        if (list.open(QIODevice::ReadOnly))
            children += QString::fromLatin1(list.readAll()).split(u' ', Qt::SkipEmptyParts);
    }
    return children;
}

// One delegate on fakes of the platform (keychain, tray, clock, defaults, appearance, service
// manager) and a local test hub, launched the way the application launches it.
class MacAppDelegateTest : public ::testing::Test {
protected:
    MacAppDelegateTest() : defaults(folder.filePath(u"defaults.ini"_s)), probe(std::make_shared<FakeUserServiceProbe>())
    {
        hub.on("GET", u"/v1/state"_s).reply(HubReply::json(stateJson()));
        hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(sessionsJson()));
        hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream());
        statusItem.rect = QRect(600, 0, 22, 22);
    }

    // The bootstrap paths and the confirmation flag are copied here, so a test sets them before
    // this call. The new delegate is constructed before the assignment destroys the old one; a
    // test that launches repeatedly resets the old one first, so that two never share the fakes.
    MacAppDelegate& makeDelegate()
    {
        MacAppDelegate::Services services;
        services.keychain = &keychain;
        services.statusItem = &statusItem;
        services.clock = &clock;
        services.sleeper = &clock;
        services.defaults = &defaults;
        services.appearanceSource = &appearanceSource;
        services.serviceProbe = probe;
        services.bootstrapFiles = bootstrapFiles;
        services.confirmStoredPairingOnLaunch = confirmStoredPairingOnLaunch;
        delegate = std::make_unique<MacAppDelegate>(std::move(services));
        return *delegate;
    }

    MacAppDelegate& launched()
    {
        MacAppDelegate& made = makeDelegate();
        runTask(made.applicationDidFinishLaunching());
        return made;
    }

    Pairing hubPairing(const QString& token = u"token-1"_s) const { return Pairing(hub.baseUrl().toString(), token); }

    // Writes through a short-lived persistence of its own over the same keychain and defaults the
    // delegate is given, so the launch finds the pairing as one kept from an earlier run.
    void storePairing(const Pairing& pairing)
    {
        MacPairingPersistence persistence(keychain, defaults, clock);
        runTask(persistence.store(pairing));
    }

    // A bootstrap file as another local program leaves it: private folder, owner-only file.
    void writeBootstrapFile(const Pairing& pairing)
    {
        // A failed ASSERT leaves just this helper, not the test; the path is then never put in
        // bootstrapFiles and the delegate gets no file to import.
        ASSERT_TRUE(QFile::setPermissions(bootstrapFolder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString path = bootstrapFolder.filePath(u"desktop-bootstrap.json"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The JSON is joined from text without escaping, so the address and token passed in must
        // hold no quotes or backslashes.
        file.write(R"({"url":")" + pairing.baseURL().toString().toUtf8() + R"(","token":")" + pairing.token().toUtf8()
                   + R"("})");
        file.close();
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        bootstrapFiles = {path};
    }

    // Asks both the presentation and the window itself, so a panel that is marked visible but has
    // no window, or a hidden one, counts as not shown. A delegate must have been made before.
    bool panelShown() const
    {
        const CorvanePanel* panel = delegate->panelController().panel();
        return delegate->presentation().visible() && panel && panel->isVisible();
    }

    // Members are initialized in this order: the folder has to exist before defaults takes a file
    // path inside it.
    QTemporaryDir folder;
    QTemporaryDir bootstrapFolder;
    UserDefaults defaults;
    ManualClock clock;
    FakeKeychain keychain;
    FakeStatusItem statusItem;
    FakeAppearanceSource appearanceSource;
    std::shared_ptr<FakeUserServiceProbe> probe;
    TestHub hub;
    QStringList bootstrapFiles;
    bool confirmStoredPairingOnLaunch = false;
    // Declared last and so destroyed first, while the fakes it holds plain pointers to are still
    // alive.
    std::unique_ptr<MacAppDelegate> delegate;
};

TEST_F(MacAppDelegateTest, launchChoosesTheFirstPageAndWhetherThePanelOpens)
{
    enum class Stored { nothing, loopback, remote, bootstrapFile };
    struct Case {
        const char* name;
        Stored stored;
        bool trayAvailable;
        MacPanelPage page;
        bool opens;
    };
    // With a tray, a stored loopback pairing starts on home with the panel closed, and nothing
    // stored starts on pairing, also closed. An imported bootstrap file or a pairing awaiting
    // confirmation opens the panel. Without a tray it opens whether paired or not, on the same
    // page as with one.
    const Case cases[] = {
        {"nothingStored", Stored::nothing, true, MacPanelPage::pairing, false},
        {"storedPairing", Stored::loopback, true, MacPanelPage::home, false},
        {"bootstrapImported", Stored::bootstrapFile, true, MacPanelPage::home, true},
        {"pairingAwaitsConfirmation", Stored::remote, true, MacPanelPage::verify, true},
        {"trayUnavailable", Stored::loopback, false, MacPanelPage::home, true},
        {"trayUnavailableUnpaired", Stored::nothing, false, MacPanelPage::pairing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one keychain, one defaults file and one list of paths. The old delegate
        // goes before its storage is changed, then the pairing and paths are dropped; otherwise
        // the file of bootstrapImported would be offered again to pairingAwaitsConfirmation.
        delegate.reset();
        runTask(MacPairingPersistence(keychain, defaults, clock).forget());
        bootstrapFiles.clear();
        confirmStoredPairingOnLaunch = c.stored == Stored::remote;
        if (c.stored == Stored::loopback)
            storePairing(hubPairing());
        if (c.stored == Stored::remote)
            storePairing(Pairing(u"https://hub.example.ts.net"_s, u"token-1"_s));
        if (c.stored == Stored::bootstrapFile)
            writeBootstrapFile(hubPairing(u"boot-token"_s));
        statusItem.trayAvailable = c.trayAvailable;

        MacAppDelegate& app = launched();

        EXPECT_TRUE(app.launched());
        EXPECT_TRUE(statusItem.shown);
        // One entry means the first page is the whole page stack, with no other page beneath it.
        ASSERT_EQ(app.presentation().entries().size(), 1);
        EXPECT_EQ(app.presentation().page(), c.page);
        EXPECT_EQ(panelShown(), c.opens);
        EXPECT_EQ(app.hub().didBootstrapPairing(), c.stored == Stored::bootstrapFile);
    }
}

TEST_F(MacAppDelegateTest, reopenShowsThePanelOnlyOnceLaunched)
{
    // With a stored pairing and a tray, launching leaves the panel closed, so the panel seen at
    // the end was opened by the second reopen and not by the launch.
    storePairing(hubPairing());
    MacAppDelegate& app = makeDelegate();

    app.applicationShouldHandleReopen();
    EXPECT_FALSE(app.presentation().visible());

    runTask(app.applicationDidFinishLaunching());
    app.applicationShouldHandleReopen();
    EXPECT_TRUE(panelShown());
}

TEST_F(MacAppDelegateTest, shutdownEndsTheHubConnectionAndLeavesNoChildProcess)
{
    storePairing(hubPairing());
    MacAppDelegate& app = launched();
    // Waits for an open event stream and a reachable hub first; without that, the count of zero at
    // the end could mean that no stream had ever been opened.
    ASSERT_TRUE(hub.waitForStreams(1));
    ASSERT_TRUE(TestHub::spinUntil([&] { return app.hub().reachable(); }));
    int pairingStops = 0;
    app.presentation().stopPairing = [&pairingStops] { ++pairingStops; };

    // Termination is asked for twice and the delegate is then destroyed, yet pairing may be
    // stopped just once over all three. After the reset, app refers to a destroyed object and must
    // not be used.
    app.applicationWillTerminate();
    app.applicationWillTerminate();
    delegate.reset();

    EXPECT_EQ(pairingStops, 1);
    EXPECT_TRUE(TestHub::spinUntil([&] { return hub.openStreamCount() == 0; }));
    EXPECT_TRUE(childProcesses().isEmpty()) << childProcesses().join(u' ').toStdString();
}

TEST_F(MacAppDelegateTest, quittingBeforeLaunchFinishedLeavesTheRestUnlaunched)
{
    storePairing(hubPairing());
    MacAppDelegate& app = makeDelegate();
    int pairingStops = 0;
    app.presentation().stopPairing = [&pairingStops] { ++pairingStops; };

    // Termination comes before the launch task has run at all. The task must still complete, but
    // without showing the status item or marking the delegate launched, and pairing that never
    // started is not stopped.
    app.applicationWillTerminate();
    runTask(app.applicationDidFinishLaunching());

    EXPECT_EQ(pairingStops, 0);
    EXPECT_FALSE(app.launched());
    EXPECT_FALSE(statusItem.shown);
}

TEST_F(MacAppDelegateTest, terminationSignalQuitsTheLoopAndRunsTheShutdown)
{
    // Has to exist before the signal is raised: the default action of SIGTERM would end the whole
    // test process.
    TerminationSignals terminationSignals;
    storePairing(hubPairing());
    MacAppDelegate& app = launched();
    int pairingStops = 0;
    app.presentation().stopPairing = [&pairingStops] { ++pairingStops; };
    QList<int> received;
    QObject::connect(&terminationSignals, &TerminationSignals::received, [&received](int signal) { received.append(signal); });
    bool timedOut = false;
    // The zero timer fires once the loop below is running, so the signal arrives in a running
    // application. The second timer ends the loop after five seconds, turning a lost signal into a
    // failed check instead of a hang.
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    QTimer::singleShot(std::chrono::seconds(5), [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });

    QCoreApplication::exec();

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(received, QList<int>{SIGTERM});
    // The test does not call applicationWillTerminate itself, so this one stop comes from the
    // shutdown that the signal set off.
    EXPECT_EQ(pairingStops, 1);
}

}  // namespace
