/*
 * Launches the application delegate on platform fakes and a local test hub, then checks how
 * launch, shutdown, panel, strip, floating panel and talk work together. A test first writes
 * stored state (pairing, preferences, hub replies), because the delegate reads it while it is
 * built and launched. It then drives the delegate's entry points and reads the result from its
 * models, its windows and the fakes. The keychain and defaults outlive a single delegate, so one
 * test can launch several in turn over the same stored state. Hub replies and many interface
 * updates arrive through the event loop, so tests spin it until a condition holds before they
 * check further.
 */
#include "app/MacAppDelegate.h"

#include "DelegatePlatform.h"
#include "support/FakeScreenLockProbe.h"
#include "support/HookChange.h"

#include "app/TerminationSignals.h"
#include "home/MacHomePage.h"
#include "home/MacPlaybackHeading.h"
#include "home/MacTalkFace.h"
#include "home/detail/HeadingParts.h"
#include "hub/MacPairingPersistence.h"
#include "panelroot/MacPanelHeader.h"
#include "panelroot/MacPanelRoot.h"
#include "panelroot/detail/MacStatusPill.h"
#include "shell/CorvanePanel.h"
#include "strip/MacFloatingController.h"
#include "strip/MacFloatingPrefs.h"
#include "strip/MacFloatingWindow.h"
#include "strip/MacStripController.h"
#include "strip/MacStripLiveContainer.h"
#include "strip/MacStripLiveView.h"
#include "talk/MacHotKey.h"
#include "support/TaskRunner.h"
#include "support/TestHub.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Child processes of this process, from every thread's list.
QStringList childProcesses()
{
    QStringList children;
    // Linux lists under each thread only the children which that thread started, so reading the
    // main thread's list alone could miss some.
    const QDir tasks(u"/proc/%1/task"_s.arg(::getpid()));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task + u"/children"_s));
        // A thread may end between the listing and this open, and its list is then skipped.
        // Dropping empty parts keeps a thread without children from adding an empty entry.
        if (list.open(QIODevice::ReadOnly))
            children += QString::fromLatin1(list.readAll()).split(u' ', Qt::SkipEmptyParts);
    }
    return children;
}

// One delegate on fakes of the platform (keychain, tray, clock, defaults, appearance, service
// manager) and a local test hub, launched the way the application launches it.
class MacAppDelegateTest : public ::testing::Test, protected DelegatePlatform {
protected:
    MacAppDelegateTest()
    {
        serveDelegateHub(hub);
        statusItem.rect = QRect(600, 0, 22, 22);
    }

    // The fixture's fields are read at this moment, so a test sets the bootstrap files, the
    // confirmation flag and the lock probe beforehand. The new delegate is built before the
    // assignment destroys the old one; a test that needs the old one gone earlier resets it first.
    MacAppDelegate& makeDelegate()
    {
        MacAppDelegate::Services services = DelegatePlatform::services();
        services.bootstrapFiles = bootstrapFiles;
        services.confirmStoredPairingOnLaunch = confirmStoredPairingOnLaunch;
        services.screenLockProbe = screenLock;
        delegate = std::make_unique<MacAppDelegate>(std::move(services));
        return *delegate;
    }

    // Launch is run to its end here. Tests that act before or instead of the launch call
    // makeDelegate and start it themselves.
    MacAppDelegate& launched()
    {
        MacAppDelegate& made = makeDelegate();
        runTask(made.applicationDidFinishLaunching());
        return made;
    }

    Pairing hubPairing(const QString& token = u"token-1"_s) const { return Pairing(hub.baseUrl().toString(), token); }

    // The persistence object is temporary, but what it writes stays in the fake keychain and
    // defaults, where the next delegate finds it. Call this before the launch that should see the
    // pairing.
    void storePairing(const Pairing& pairing)
    {
        MacPairingPersistence persistence(keychain, defaults, clock);
        runTask(persistence.store(pairing));
    }

    // A bootstrap file as another local program leaves it: private folder, owner-only file.
    void writeBootstrapFile(const Pairing& pairing)
    {
        // A failed assertion leaves only this helper, not the calling test. The path is published
        // in the last step, so after a failure the delegate is not pointed at a half-prepared
        // file.
        ASSERT_TRUE(QFile::setPermissions(bootstrapFolder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString path = bootstrapFolder.filePath(u"desktop-bootstrap.json"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The address and token are pasted in without JSON escaping, so they must not contain
        // quotes or backslashes.
        file.write(R"({"url":")" + pairing.baseURL().toString().toUtf8() + R"(","token":")" + pairing.token().toUtf8()
                   + R"("})");
        file.close();
        // A newly created file takes its mode from the process umask, so the owner-only mode is
        // set explicitly.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        bootstrapFiles = {path};
    }

    // Asks both the presentation's state and the real window, so a model that says visible without
    // a window on screen does not pass. A panel that does not exist counts as not shown.
    bool panelShown() const
    {
        const CorvanePanel* panel = delegate->panelController().panel();
        return delegate->presentation().visible() && panel && panel->isVisible();
    }

    // The delegate is the last member and is destroyed first, before the hub and the folder it may
    // still be using.
    QTemporaryDir bootstrapFolder;
    TestHub hub;
    QStringList bootstrapFiles;
    bool confirmStoredPairingOnLaunch = false;
    // None: the lock state is never known, which counts as locked.
    std::shared_ptr<ScreenLockProbe> screenLock;
    std::unique_ptr<MacAppDelegate> delegate;
};

TEST_F(MacAppDelegateTest, launchChoosesTheFirstPageAndWhetherThePanelOpens)
{
    // What the delegate finds at launch. The remote case also turns on the confirmation of a
    // stored pairing, which leads to the verify page.
    enum class Stored { nothing, loopback, remote, bootstrapFile };
    struct Case {
        const char* name;
        Stored stored;
        bool trayAvailable;
        MacPanelPage page;
        bool opens;
    };
    // The panel opens by itself in three situations: a pairing was just imported, a pairing awaits
    // confirmation, or there is no tray. The rows storedPairing and trayUnavailable differ only in
    // the tray, and that alone turns opens from false to true.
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
        // The keychain and defaults carry over from the previous row, so the old delegate goes
        // first and its pairing is then forgotten. Without this, an unpaired row would start with
        // the pairing of the row before it.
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
        // One entry means that the first page is the bottom of the stack and was not laid over
        // another page.
        ASSERT_EQ(app.presentation().entries().size(), 1);
        EXPECT_EQ(app.presentation().page(), c.page);
        EXPECT_EQ(panelShown(), c.opens);
        EXPECT_EQ(app.hub().didBootstrapPairing(), c.stored == Stored::bootstrapFile);
    }
}

TEST_F(MacAppDelegateTest, reopenShowsThePanelOnlyOnceLaunched)
{
    storePairing(hubPairing());
    MacAppDelegate& app = makeDelegate();

    // With a stored pairing and a tray, launch leaves the panel closed. The panel seen further
    // down therefore comes from the second reopen call and not from the launch itself.
    app.applicationShouldHandleReopen();
    EXPECT_FALSE(app.presentation().visible());

    runTask(app.applicationDidFinishLaunching());
    app.applicationShouldHandleReopen();
    EXPECT_TRUE(panelShown());
    EXPECT_TRUE(app.panelController().panel()->findChild<MacPanelRoot*>()) << "the panel hosts the root view";
}

TEST_F(MacAppDelegateTest, shutdownEndsTheHubConnectionAndLeavesNoChildProcess)
{
    storePairing(hubPairing());
    MacAppDelegate& app = launched();
    // The stream has to be open before the shutdown; otherwise the count of zero at the end would
    // hold without anything having been closed.
    ASSERT_TRUE(hub.waitForStreams(1));
    ASSERT_TRUE(TestHub::spinUntil([&] { return app.hub().reachable(); }));
    int pairingStops = 0;
    app.presentation().setStopPairing(&pairingStops, [&pairingStops] { ++pairingStops; });

    // Termination is requested twice and the delegate is then destroyed. The stop counter must
    // still read 1, so neither the repeat nor the destructor may run the shutdown again.
    app.applicationWillTerminate();
    app.applicationWillTerminate();
    delegate.reset();

    EXPECT_EQ(pairingStops, 1);
    // The hub server notices a closed connection only while events run, so the count is awaited
    // and not read once.
    EXPECT_TRUE(TestHub::spinUntil([&] { return hub.openStreamCount() == 0; }));
    EXPECT_TRUE(childProcesses().isEmpty()) << childProcesses().join(u' ').toStdString();
}

TEST_F(MacAppDelegateTest, quittingBeforeLaunchFinishedLeavesTheRestUnlaunched)
{
    storePairing(hubPairing());
    MacAppDelegate& app = makeDelegate();
    int pairingStops = 0;
    app.presentation().setStopPairing(&pairingStops, [&pairingStops] { ++pairingStops; });

    // Termination comes first and the launch afterwards. The launch must then do nothing: no tray
    // icon appears, and the pairing stop is not called because there was no launched state to shut
    // down.
    app.applicationWillTerminate();
    runTask(app.applicationDidFinishLaunching());

    EXPECT_EQ(pairingStops, 0);
    EXPECT_FALSE(app.launched());
    EXPECT_FALSE(statusItem.shown);
}

TEST_F(MacAppDelegateTest, terminationSignalQuitsTheLoopAndRunsTheShutdown)
{
    // This has to exist before the signal is raised, since the default action of SIGTERM would end
    // the whole test process.
    TerminationSignals terminationSignals;
    storePairing(hubPairing());
    MacAppDelegate& app = launched();
    int pairingStops = 0;
    app.presentation().setStopPairing(&pairingStops, [&pairingStops] { ++pairingStops; });
    QList<int> received;
    QObject::connect(&terminationSignals, &TerminationSignals::received, [&received](int signal) { received.append(signal); });
    bool timedOut = false;
    // A zero timer fires only once the loop is running. Raised earlier, the signal could ask for a
    // quit before there was a loop to end.
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    // If the signal does not end the loop, this does after five seconds, so a failure shows up as
    // a failed expectation and not as a hanging test.
    QTimer::singleShot(std::chrono::seconds(5), [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });

    QCoreApplication::exec();

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(received, QList<int>{SIGTERM});
    // The test never calls the shutdown itself, so a count of 1 shows that quitting the loop ran
    // it, and ran it once.
    EXPECT_EQ(pairingStops, 1);
}

}  // namespace

TEST_F(MacAppDelegateTest, collapsedStripComesBackCollapsedAndALeftOverPillIsExpanded)
{
    struct Case {
        const char* name;
        std::optional<bool> collapsed;
        MacPanelLayout storedLayout;
        MacPanelLayout layout;
        bool stripShown;
    };
    // The collapsed flag outranks the stored layout. With true, a stored portrait comes back as
    // the pill; with false, a stored pill comes back as portrait. With no flag at all, the stored
    // layout is kept as it is.
    const Case cases[] = {
        {"collapsedAtQuit", true, MacPanelLayout::portrait, MacPanelLayout::pill, true},
        {"pillWithoutCollapsed", false, MacPanelLayout::pill, MacPanelLayout::portrait, false},
        {"neverCollapsed", std::nullopt, MacPanelLayout::textOnly, MacPanelLayout::textOnly, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.reset();
        {
            MacAppearancePreferences preferences(defaults);
            // Portrait is written first so that a pill stored after it has an earlier layout to
            // return to, which is what the second row expects. The braces end this preferences
            // object before the delegate reads the same defaults.
            preferences.setPanelLayout(MacPanelLayout::portrait);
            preferences.setPanelLayout(c.storedLayout);
        }
        if (c.collapsed)
            defaults.setBool(MacStripPrefs::StripCollapsedKey, *c.collapsed);
        else
            defaults.remove(MacStripPrefs::StripCollapsedKey);

        MacAppDelegate& app = launched();

        EXPECT_EQ(app.appearance().panelLayout(), c.layout);
        // The strip may have no window when it was not shown, so a null window is counted as
        // hidden.
        const MacFloatingWindow* strip = app.strip()->window();
        EXPECT_EQ(strip && strip->isVisible(), c.stripShown);
    }
}

TEST_F(MacAppDelegateTest, floatingPanelShownAtQuitReappearsWithItsPinAndSize)
{
    {
        // Written through a separate preferences object before launch, so the window can only have
        // learned its pin and size from the stored defaults.
        MacFloatingPrefs prefs(defaults);
        prefs.setShown(true);
        prefs.setPinned(true);
        prefs.setSize(MacFloatingPrefs::Size::large);
    }

    MacAppDelegate& app = launched();

    const MacFloatingWindow* window = app.floating()->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->level(), 25);
    EXPECT_EQ(window->collectionBehaviour(), 337);
    EXPECT_EQ(window->frame().size(), MacFloatingController::LargeSize);
}

TEST_F(MacAppDelegateTest, collapseHidesThePanelIntoTheStripAndExpandBringsItBackWhereTheStripWas)
{
    storePairing(hubPairing());
    MacAppDelegate& app = launched();
    // Launch with a stored pairing leaves the panel closed, so it is opened here to give the
    // collapse something to hide.
    app.presentation().show(MacPanelShowMode::show);
    ASSERT_TRUE(panelShown());

    app.collapseToStrip();

    EXPECT_FALSE(app.presentation().visible());
    // The fallback is the opposite of the expected value, here and after the expansion, so a key
    // that was never written fails the check.
    EXPECT_EQ(defaults.boolValue(MacStripPrefs::StripCollapsedKey).valueOr(false), true);
    EXPECT_EQ(app.appearance().panelLayout(), MacPanelLayout::pill);
    const MacFloatingWindow* strip = app.strip()->window();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->isVisible());
    // Taken while the strip is still on screen, because expanding hides it and the panel's place
    // is compared with this frame.
    const QRectF stripFrame = strip->frame();

    app.expandStrip();

    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(defaults.boolValue(MacStripPrefs::StripCollapsedKey).valueOr(true), false);
    EXPECT_NE(app.appearance().panelLayout(), MacPanelLayout::pill);
    EXPECT_TRUE(app.presentation().detached());
    EXPECT_TRUE(panelShown());
    const QRectF panel = *app.panelController().panelFrame();
    // Rectangles that merely share an edge do not intersect in Qt, so the strip is widened by one
    // on each side. A strip ending at x 200 and a panel starting at x 200 then count as touching.
    EXPECT_TRUE(panel.intersects(stripFrame.adjusted(-1, -1, 1, 1))) << "the panel grows out of the strip";
}

TEST_F(MacAppDelegateTest, expandWithoutAVisibleStripShowsThePanelAtItsOwnPlace)
{
    storePairing(hubPairing());
    MacAppDelegate& app = launched();

    // Nothing was collapsed, so there is no strip frame to grow from. The panel opens without
    // being detached, unlike after a real collapse.
    app.expandStrip();

    EXPECT_TRUE(panelShown());
    EXPECT_FALSE(app.presentation().detached());
}

// The strip's and the floating panel's talk key: the panel comes up either way, and only a talk
// that can start gets a tap of the primary input.
TEST_F(MacAppDelegateTest, compactSurfaceTalkShowsThePanelWhateverTalkCanDo)
{
    struct Case {
        const char* name;
        bool paired;
        bool taps;
    };
    // The order matters: the pairing stored for the second row is not forgotten again, so the
    // unpaired row has to run first.
    const Case cases[] = {{"unpairedOnlyShowsThePanel", false, false}, {"pairedWithARecipientTaps", true, true}};
    const QJsonObject recipient{{u"origin"_s, u"mac"_s}, {u"thread"_s, u"t1"_s}, {u"route"_s, u"mac:t1"_s}};
    auto unlocked = std::make_shared<FakeScreenLockProbe>();
    unlocked->answersAtOnce = true;
    screenLock = unlocked;  // a locked screen would refuse the press
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray{recipient}}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.paired)
            storePairing(hubPairing());
        MacAppDelegate& app = launched();
        // For the unpaired row this can hold at once. For the paired row it waits until the hub's
        // session list has arrived, since talk needs a recipient.
        ASSERT_TRUE(waitUntil([&] { return app.floatingCanTalk() == c.paired; }));

        app.compactSurfaceTalk();

        EXPECT_TRUE(panelShown());
        const MacTalkPress& press = app.talk().pressState();
        // A tap is a press and its release, so the key must not be left held down in either row.
        EXPECT_FALSE(press.down.has_value());
        // A tap may end at once (no microphone here), which clears the press: its instant stays.
        EXPECT_EQ(press.lastDown.has_value(), c.taps);
    }
}

TEST_F(MacAppDelegateTest, talkMayStartOnlyWithNothingInTheWay)
{
    storePairing(hubPairing());
    MacAppDelegate& app = launched();
    ASSERT_TRUE(TestHub::spinUntil([&] { return app.hub().reachable(); }));
    EXPECT_TRUE(app.talk().hooks().canStart());
    EXPECT_TRUE(app.talk().hooks().hubReachable());

    // Each obstacle is raised and removed by itself, first pairing work and then an open
    // confirmation. The last check shows that neither leaves talk blocked behind it.
    app.presentation().setPairingWork(true);
    EXPECT_FALSE(app.talk().hooks().canStart());
    app.presentation().setPairingWork(false);

    app.presentation().present(MacPanelConfirmation::quit([] {}));
    EXPECT_FALSE(app.talk().hooks().canStart());
    app.presentation().cancelSheet();
    EXPECT_TRUE(app.talk().hooks().canStart());
}

TEST_F(MacAppDelegateTest, aTalkPressWithTheHubDownSaysSoAndTheHomePageShowsTheHubUnavailableOnce)
{
    auto unlocked = std::make_shared<FakeScreenLockProbe>();
    unlocked->answersAtOnce = true;
    screenLock = unlocked;
    const QJsonObject recipient{{u"origin"_s, u"mac"_s}, {u"thread"_s, u"t1"_s}, {u"route"_s, u"mac:t1"_s}};
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray{recipient}}}));
    storePairing(hubPairing());
    MacAppDelegate& app = launched();
    // Both conditions are needed before the hub goes down: the connection has to be seen as lost,
    // and the recipient must already be known so that the press fails for the hub and not for want
    // of a recipient.
    ASSERT_TRUE(TestHub::spinUntil([&] { return app.hub().reachable() && !app.talk().eligibleRecipients().isEmpty(); }));
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"hub down"_s));
    // The refresh makes the model meet the failing state reply now, so the key press below finds
    // the hub already marked unreachable.
    runTask(app.hub().refresh(true));
    ASSERT_FALSE(app.hub().reachable());
    ASSERT_FALSE(app.talk().eligibleRecipients().isEmpty()) << "the sessions last seen are still listed";

    // Key down and key up, one complete press of the shortcut.
    app.talk().handleShortcut(true);
    app.talk().handleShortcut(false);
    EXPECT_EQ(app.talk().phase(), MacTalkPhase::notice);
    EXPECT_EQ(app.talk().notice(), u"Hub unavailable"_s);
    EXPECT_EQ(app.talk().recorder(), nullptr) << "nothing records";

    ASSERT_TRUE(panelShown());
    const auto* header = delegate->panelController().panel()->findChild<MacPanelHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->slots().trailing, MacHeaderTrailing::none) << "the home page says it, not the header";
    const auto* pill = header->findChild<MacStatusPill*>(u"status"_s);
    // The pill may be absent or merely hidden. Asking relative to the header leaves out whether
    // the windows above it are on screen.
    EXPECT_TRUE(!pill || !pill->isVisibleTo(header));
    auto* home = delegate->panelController().panel()->findChild<MacHomePage*>();
    ASSERT_NE(home, nullptr);
    // Brings the page up to date at once, so its text can be read without waiting for the event
    // loop.
    home->sync();
    EXPECT_EQ(home->talkUnavailable(), u"Hub unavailable"_s);
    EXPECT_EQ(home->heading()->labelText()->text(), u"Hub unavailable"_s);
    EXPECT_FALSE(home->heading()->face()->isEnabled());
}

TEST_F(MacAppDelegateTest, quitWithNothingHeldOpenEndsTheLoop)
{
    MacAppDelegate& app = launched();
    bool timedOut = false;
    // The quit is requested from inside the running loop. The flag below stays false only if that
    // request, and not the five-second fallback, ended it.
    QTimer::singleShot(0, [&app] { app.presentation().requestQuit(); });
    QTimer::singleShot(std::chrono::seconds(5), [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });

    QCoreApplication::exec();

    EXPECT_FALSE(timedOut);
}

TEST_F(MacAppDelegateTest, anInstalledUpdateQuitsTheApplicationForItsRelaunch)
{
    storePairing(hubPairing());
    MacAppDelegate& app = launched();
    int pairingStops = 0;
    app.presentation().setStopPairing(&pairingStops, [&pairingStops] { ++pairingStops; });
    bool timedOut = false;
    // The updater's signal is emitted by hand and no update is installed. What is tested is that
    // the delegate answers this signal by quitting.
    QTimer::singleShot(0, [&app] { Q_EMIT app.selfUpdater().terminationRequested(); });
    QTimer::singleShot(std::chrono::seconds(5), [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });

    QCoreApplication::exec();

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(pairingStops, 1) << "the ordinary shutdown ran";
}

namespace {

// A hub that suggests a short countdown and automatic sending, knows a voiceprint, and whose
// newest line came from the one live session.
QJsonObject talkStateJson()
{
    // The origin and thread id here match the session card built in talkSessionsJson. That match
    // ties the newest line to a live session, so change both together.
    QJsonObject line;
    line.insert(u"id"_s, u"line-1"_s);
    line.insert(u"origin"_s, u"mac"_s);
    line.insert(u"thread_id"_s, u"thread-1"_s);
    line.insert(u"text"_s, u"Done."_s);
    QJsonObject state = delegateHubState();
    state.insert(u"recent"_s, QJsonArray{line});
    // Deliberately below the shortest countdown allowed: the cooldown hook must answer 1.5 and not
    // this 1.0.
    state.insert(u"voice_cooldown_seconds"_s, 1.0);
    state.insert(u"auto_send_voice"_s, true);
    return state;
}

QJsonObject talkSessionsJson()
{
    QJsonObject card;
    card.insert(u"origin"_s, u"mac"_s);
    card.insert(u"thread"_s, u"thread-1"_s);
    card.insert(u"route"_s, u"route-1"_s);
    card.insert(u"name"_s, u"Builder"_s);
    QJsonObject sessions;
    sessions.insert(u"sessions"_s, QJsonArray{card});
    return sessions;
}

}  // namespace

TEST_F(MacAppDelegateTest, talkClosuresAnswerFromTheHubModel)
{
    // The replies are set up before launch, because the delegate begins asking the hub as soon as
    // it is launched with a pairing.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(talkStateJson()));
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(talkSessionsJson()));
    hub.on("GET", u"/v1/voiceprint"_s).reply(HubReply::json(QJsonObject{{u"enrolled"_s, true}}));
    storePairing(hubPairing());
    MacAppDelegate& app = launched();
    MacHubModel& model = app.hub();
    // State and sessions come from separate requests and may arrive in either order, so the hooks
    // are asked only once both are in the model.
    ASSERT_TRUE(TestHub::spinUntil([&] {
        return model.reachable() && !model.sessions().isEmpty() && !model.recent().isEmpty();
    }));
    // The settings page reads the voiceprint; nothing at launch does.
    runTask(model.refreshVoiceprint());

    MacPushToTalk& talk = app.talk();
    const auto hintText = [](const std::optional<MacPushToTalk::ContextHint>& hint) {
        return hint ? hint->origin + u'/' + hint->thread : u"none"_s;
    };
    struct Case {
        const char* name;
        std::function<QString()> answer;
        QString expected;
    };
    // The answers are turned into text so that hooks of different types fit one table. Each lambda
    // runs in the loop below, not while the list is built.
    const QList<Case> cases{
        {"preferredRecipient",
         [&] {
             const std::optional<SessionCard> recipient = talk.hooks().preferredRecipient();
             return recipient ? recipient->thread : u"none"_s;
         },
         u"thread-1"_s},
        {"contextHint off the thread page", [&] { return hintText(talk.hooks().contextHint()); }, u"mac/thread-1"_s},
        {"voiceprintEnrolled", [&] { return QVariant(talk.hooks().voiceprintEnrolled()).toString(); }, u"true"_s},
        // The user never chose a countdown: the hub's suggestion, held to the shortest allowed.
        {"cooldownSeconds", [&] { return QString::number(talk.hooks().cooldownSeconds()); }, u"1.5"_s},
        {"captureVoicePolicy", [&] { return QVariant(talk.hooks().captureVoicePolicy().value_or(false)).toString(); },
         u"true"_s},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(each.answer(), each.expected);
    }

    // Unlike the hooks in the table, this one changes something: it marks the release as
    // unconfirmed in the hub model. The pairing can be dereferenced because one was stored before
    // launch.
    talk.hooks().releaseUnconfirmed(*model.pairing());
    EXPECT_TRUE(model.listeningReleaseUnconfirmed());
}

TEST_F(MacAppDelegateTest, theTalkShortcutFollowsTheDesktopsKeyboard)
{
    MacAppDelegate& app = launched();
    const MacHotKey* hotKey = app.talk().hotKey();
    ASSERT_TRUE(hotKey && keyboard);
    EXPECT_TRUE(hotKey->monitorsActive()) << "right Option, the default key, is followed";
    EXPECT_EQ(app.talk().shortcutError(), std::nullopt);
    // The fake keyboard stands for the whole desktop, so the key is followed without any window of
    // the application having focus.
    keyboard->press(ModifierKey::rightOption);
    EXPECT_TRUE(hotKey->isDown());
    keyboard->release(ModifierKey::rightOption);
    EXPECT_FALSE(hotKey->isDown());
}

TEST_F(MacAppDelegateTest, theVoiceInputPreferencesReadTheDelegatesOwnDefaults)
{
    // Stored before the delegate is built, and read without a launch or a pairing, so no hub
    // suggestion takes part. The value 1.8 lies above the shortest countdown of 1.5 and comes back
    // unchanged.
    defaults.setDouble(u"cv.mac.voice.cooldownSeconds"_s, 1.8);
    MacAppDelegate& app = makeDelegate();
    EXPECT_DOUBLE_EQ(app.voiceInputPrefs().autoSendCooldownSeconds(), 1.8);
    EXPECT_DOUBLE_EQ(app.hub().voiceCooldownSeconds(), 1.8) << "the user's own countdown wins over the usual one";
}

TEST_F(MacAppDelegateTest, pinningThePanelLetsClicksThroughAndUnpinningTakesThemBack)
{
    storePairing(hubPairing());
    MacAppDelegate& app = launched();
    app.presentation().show(MacPanelShowMode::show);
    // The window may come up a few events after the request, so its visibility is awaited before
    // the overlay and click-through are checked.
    ASSERT_TRUE(TestHub::spinUntil([&] { return panelShown(); }));
    MacClickThrough& clickThrough = app.panelClickThrough();
    ASSERT_TRUE(app.panelResizeOverlay());
    EXPECT_EQ(clickThrough.window, app.panelController().panel());
    EXPECT_TRUE(app.panelResizeOverlay()->resizeEnabled());
    EXPECT_FALSE(clickThrough.active);

    app.presentation().setPin(true);
    // The pin reaches the click-through by way of the event loop. Resizing is off while clicks
    // pass through and comes back with the unpinning.
    ASSERT_TRUE(TestHub::spinUntil([&] { return clickThrough.active; }));
    EXPECT_FALSE(app.panelResizeOverlay()->resizeEnabled());
    EXPECT_TRUE(clickThrough.tracksHover());
    // The list must have an entry before its last one is read. The last call carries a shape while
    // the panel is pinned and none after it is unpinned.
    ASSERT_FALSE(inputShape.calls.isEmpty());
    EXPECT_TRUE(inputShape.calls.last().has_value());

    app.presentation().setPin(false);
    ASSERT_TRUE(TestHub::spinUntil([&] { return !clickThrough.active; }));
    EXPECT_TRUE(app.panelResizeOverlay()->resizeEnabled());
    EXPECT_FALSE(inputShape.calls.last().has_value());
}

TEST_F(MacAppDelegateTest, theStripHostsItsLiveViewOverTheDelegatesModels)
{
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(talkSessionsJson()));
    storePairing(hubPairing());
    MacAppDelegate& app = launched();
    // Set on the delegate's appearance before the strip is shown. The live view reporting the same
    // value shows that it reads this model and not one of its own.
    app.appearance().setFlag(MacAppearanceFlag::lowResource, true);
    app.presentation().show(MacPanelShowMode::show);

    app.collapseToStrip();

    const MacFloatingWindow* strip = app.strip()->window();
    ASSERT_TRUE(strip);
    const auto* container = strip->findChild<MacStripLiveContainer*>();
    ASSERT_TRUE(container);
    MacStripLiveView& live = container->liveView();
    EXPECT_TRUE(live.lowResource()) << "the strip window provides the appearance's value";
    const auto* face = live.findChild<QAbstractButton*>(u"strip-talk"_s);
    ASSERT_TRUE(TestHub::spinUntil([&] { return app.floatingCanTalk(); }));
    // The strip redraws once per event-loop turn.
    EXPECT_TRUE(TestHub::spinUntil([&] { return face->isEnabled(); }))
        << "talk may start from the strip when the panel's talk may";

    // No real pointer enters the strip in a test, so hovering is set on the model before its
    // buttons are clicked.
    app.strip()->model().setHovering(true);
    QTest::mouseClick(live.findChild<QAbstractButton*>(u"strip-pin"_s), Qt::LeftButton);
    EXPECT_TRUE(app.presentation().pin());
    QTest::mouseClick(live.findChild<QAbstractButton*>(u"strip-pin"_s), Qt::LeftButton);
    EXPECT_FALSE(app.presentation().pin());

    // The button has to do what expandStrip does when called directly: hide the strip and bring
    // the panel back.
    QTest::mouseClick(live.findChild<QAbstractButton*>(u"strip-expand"_s), Qt::LeftButton);
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(panelShown());
}
