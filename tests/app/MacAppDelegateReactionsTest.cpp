/*
 * Tests what a launched delegate does when something around it changes: focus, Escape,
 * microphones, the hub, clicks, desktops, updates and local playback. Each test launches through
 * launched() or launchedPaired(), drives one of the fakes or the talk test peer, and reads the
 * outcome from the delegate's own parts. The fakes belong to the fixture and the delegate holds
 * pointers to them, so it has to go first. Outcomes that pass through the event loop, the test hub
 * or the sampling thread are awaited; those checked directly must hold as soon as the call
 * returns.
 */
#include "app/MacAppDelegate.h"

#include "DelegatePlatform.h"

#include "app/LocalPlaybackSampler.h"
#include "support/SpeakerAgentFiles.h"
#include "shell/CorvanePanel.h"
#include "shell/MacMicrophoneAnnouncer.h"
#include "support/FakeActiveDesktopWatcher.h"
#include "support/FakeHotKeyGrabber.h"
#include "support/FakeInputDeviceWatcher.h"
#include "support/FakeOutsideClickMonitor.h"
#include "support/FakeScreenLockProbe.h"
#include "support/FakeScreenReaderStatus.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/TaskRunner.h"
#include "support/TestHub.h"
#include "talk/MacHotKey.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"
#include "design/MacButton.h"
#include "settings/MacSelfUpdateControls.h"
#include "settings/MacUpdateSection.h"
#include "update/UpdateOrigin.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A launched delegate on fakes of the desktop: an unlocked session, an Escape grab, clicks
// elsewhere, the default microphone, desktop switches and a screen reader; paired with a local
// test hub when asked.
class MacAppDelegateReactionsTest : public ::testing::Test, protected DelegatePlatform {
protected:
    MacAppDelegateReactionsTest()
    {
        // launched() does not wait for the lock probe as the lock tests do, so the fake has to
        // answer without delay.
        lockProbe->answersAtOnce = true;
        serveDelegateHub(hub);
        // Gives the panel a fixed place to hang from, which the desktop switch test compares with.
        statusItem.rect = QRect(600, 0, 22, 22);
    }

    // Members are destroyed in reverse order, so without this the window declared after the
    // delegate would go before it.
    ~MacAppDelegateReactionsTest() override
    {
        delegate.reset();
    }

    // Adds this fixture's desktop fakes to the platform's services. What the delegate reads at
    // launch, such as defaults, a stored pairing or hub replies, has to be in place before this
    // call.
    MacAppDelegate& launched()
    {
        MacAppDelegate::Services services = DelegatePlatform::services();
        services.screenLockProbe = lockProbe;
        // The delegate owns the grabber, and the fixture keeps only a plain pointer, which is
        // valid while the delegate keeps that grabber. grabRefused is read when the grabber is
        // made, so a test sets it before launching.
        services.makeHotKeyGrabber = [this] {
            auto made = std::make_unique<FakeHotKeyGrabber>();
            made->refuses = grabRefused;
            grabber = made.get();
            return made;
        };
        services.outsideClicks = &outsideClicks;
        services.inputDevices = &inputDevices;
        services.activeDesktop = &activeDesktop;
        services.screenReader = &screenReader;
        delegate = std::make_unique<MacAppDelegate>(std::move(services));
        runTask(delegate->applicationDidFinishLaunching());
        return *delegate;
    }

    // Stores the pairing through the same keychain and defaults that the delegate gets, so that it
    // finds itself paired at launch. It returns after the hub was reached, or after a recorded
    // failure.
    MacAppDelegate& launchedPaired()
    {
        MacPairingPersistence persistence(keychain, defaults, clock);
        runTask(persistence.store(pairing()));
        MacAppDelegate& app = launched();
        EXPECT_TRUE(TestHub::spinUntil([&] { return app.hub().reachable(); }));
        return app;
    }

    // Built anew on each call from the same address and token, so tests can hand the hub client a
    // pairing equal to the stored one.
    Pairing pairing() const { return Pairing(hub.baseUrl().toString(), u"token-1"_s); }

    // The panel on screen without the focus, as the talk shortcut shows it while the user works
    // in another window.
    CorvanePanel& passivePanel(MacAppDelegate& app)
    {
        app.presentation().show(MacPanelShowMode::passive);
        CorvanePanel* panel = app.panelController().panel();
        EXPECT_TRUE(panel && QTest::qWaitForWindowExposed(panel));
        elsewhere.setGeometry(0, 600, 200, 100);
        elsewhere.show();
        // Another window has to be active for certain; otherwise the window manager might have
        // given the panel the focus, and the Escape tests would start from the wrong state.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        EXPECT_FALSE(panel->isKey());
        return *panel;
    }

    // The last argument sets this capture apart from the plain recordings in other tests: it is
    // the one for which Escape is expected to be held.
    static void recordFromShortcut(MacAppDelegate& app)
    {
        MacPushToTalkTestPeer::enter(app.talk(), MacTalkPhase::recording, true);
    }

    std::shared_ptr<FakeScreenLockProbe> lockProbe = std::make_shared<FakeScreenLockProbe>();
    bool grabRefused = false;
    // Null until the delegate first asks for a grabber, which is why the Escape test checks it
    // before use.
    FakeHotKeyGrabber* grabber = nullptr;
    FakeOutsideClickMonitor outsideClicks;
    FakeInputDeviceWatcher inputDevices;
    FakeActiveDesktopWatcher activeDesktop;
    FakeScreenReaderStatus screenReader;
    TestHub hub;
    std::unique_ptr<MacAppDelegate> delegate;
    QWidget elsewhere;
};

// Follows one grab from start to end: entering the recording takes Escape, and the cancel that
// Escape causes releases it exactly once.
TEST_F(MacAppDelegateReactionsTest, escapeIsGrabbedWhileAShortcutCaptureRecordsBehindAPanelWithoutFocus)
{
    MacAppDelegate& app = launched();
    passivePanel(app);

    recordFromShortcut(app);
    ASSERT_NE(grabber, nullptr);
    ASSERT_EQ(grabber->grabs.size(), 1);
    // The chord has no modifiers, so it is the bare Escape key that is taken from other programs.
    EXPECT_EQ(grabber->grabs.first(), MacHotKey::chordFor(MacHotKey::EscapeKeyCode, 0));
    EXPECT_TRUE(app.talk().shortcutEscapeHeld());

    grabber->tap();
    EXPECT_EQ(app.talk().phase(), MacTalkPhase::idle) << "Escape cancels the capture";
    EXPECT_FALSE(app.talk().shortcutEscapeHeld());
    EXPECT_EQ(grabber->releases, 1) << "idle needs no Escape";
}

TEST_F(MacAppDelegateReactionsTest, thePanelTakingTheFocusGivesEscapeBack)
{
    MacAppDelegate& app = launched();
    CorvanePanel& panel = passivePanel(app);
    recordFromShortcut(app);
    ASSERT_TRUE(app.talk().shortcutEscapeHeld());

    panel.setPassive(false);
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    // The focus change reaches the delegate through window events, so the release is awaited. The
    // capture must survive it, unlike in the test before.
    EXPECT_TRUE(TestHub::spinUntil([&] { return !app.talk().shortcutEscapeHeld(); }));
    EXPECT_EQ(grabber->releases, 1);
    EXPECT_EQ(app.talk().phase(), MacTalkPhase::recording) << "the panel's own Escape takes over";
}

// Without Escape the user could not cancel a capture running behind another window, so the
// recording must end and a notice must say why.
TEST_F(MacAppDelegateReactionsTest, aRefusedEscapeGrabCancelsTheShortcutCaptureWithANotice)
{
    grabRefused = true;
    MacAppDelegate& app = launched();
    passivePanel(app);

    recordFromShortcut(app);
    EXPECT_TRUE(TestHub::spinUntil([&] { return app.talk().phase() == MacTalkPhase::idle; }));
    EXPECT_EQ(app.presentation().inlineNotice(), u"Open Corvane to talk. Escape is unavailable."_s);
    EXPECT_FALSE(app.talk().shortcutEscapeHeld());
}

// Runs the same phases without and then with a screen reader, so the first half shows that the
// silence comes from the missing reader.
TEST_F(MacAppDelegateReactionsTest, theMicrophoneIsAnnouncedOnceEachWayOnlyToARunningScreenReader)
{
    MacAppDelegate& app = launched();
    ASSERT_NE(app.microphoneAnnouncer(), nullptr);
    QSignalSpy announced(app.microphoneAnnouncer(), &MacMicrophoneAnnouncer::announced);

    MacPushToTalkTestPeer::enter(app.talk(), MacTalkPhase::recording);
    MacPushToTalkTestPeer::enter(app.talk(), MacTalkPhase::thinking);
    EXPECT_EQ(announced.count(), 0) << "no screen reader runs";

    screenReader.setRunning(true);
    MacPushToTalkTestPeer::enter(app.talk(), MacTalkPhase::recording);
    MacPushToTalkTestPeer::enter(app.talk(), MacTalkPhase::thinking);
    // Going from thinking to choose leaves the microphone closed, so it must not add a third
    // announcement.
    MacPushToTalkTestPeer::enter(app.talk(), MacTalkPhase::choose);
    ASSERT_EQ(announced.count(), 2);
    EXPECT_EQ(announced.at(0).at(0).toString(), u"Microphone open"_s);
    EXPECT_EQ(announced.at(1).at(0).toString(), u"Microphone closed"_s);
}

// The inputs are followed only while recording: watching starts with that phase and ends with the
// cancel that the new default causes.
TEST_F(MacAppDelegateReactionsTest, aNewDefaultMicrophoneCancelsOnlyAListeningCapture)
{
    MacAppDelegate& app = launched();
    EXPECT_FALSE(inputDevices.watching()) << "nothing listens, so the inputs are not followed";
    MacPushToTalkTestPeer::enter(app.talk(), MacTalkPhase::choose);
    EXPECT_FALSE(inputDevices.watching()) << "a draft under review keeps";

    MacPushToTalkTestPeer::enter(app.talk(), MacTalkPhase::recording);
    EXPECT_TRUE(inputDevices.watching());
    inputDevices.changeDefault();
    EXPECT_EQ(app.talk().phase(), MacTalkPhase::idle);
    EXPECT_FALSE(inputDevices.watching());
}

TEST_F(MacAppDelegateReactionsTest, aChangedCaptureEngineInterruptsARecording)
{
    MacAppDelegate& app = launched();
    MacPushToTalkTestPeer::enter(app.talk(), MacTalkPhase::recording);
    // Qt signals are public, so the test can raise the engine's event itself without any audio
    // device.
    Q_EMIT app.captureEngineEvents().configurationChanged();
    EXPECT_EQ(app.talk().phase(), MacTalkPhase::idle);
}

// Loses the hub twice with a different notice showing each time. The unlock notice has to stay in
// its phase, while an ordinary one is cleared and talk returns to idle.
TEST_F(MacAppDelegateReactionsTest, losingTheHubClearsADismissibleNoticeButKeepsTheUnlockNotice)
{
    MacAppDelegate& app = launchedPaired();
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"hub down"_s));

    MacPushToTalkTestPeer::showNotice(app.talk(), MacPushToTalk::unlockNotice());
    runTask(app.hub().refresh(true));
    ASSERT_FALSE(app.hub().reachable());
    EXPECT_EQ(app.talk().phase(), MacTalkPhase::notice);
    EXPECT_EQ(app.talk().notice(), MacPushToTalk::unlockNotice());

    // The hub has to be reachable again first, or the second failure would be no change from
    // reachable to unreachable.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(delegateHubState()));
    runTask(app.hub().refresh(true));
    ASSERT_TRUE(app.hub().reachable());
    MacPushToTalkTestPeer::showNotice(app.talk(), u"Nobody to talk to."_s);
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"hub down"_s));
    runTask(app.hub().refresh(true));
    ASSERT_FALSE(app.hub().reachable());
    EXPECT_EQ(app.talk().phase(), MacTalkPhase::idle);
    EXPECT_TRUE(app.talk().notice().isEmpty());
}

TEST_F(MacAppDelegateReactionsTest, forgettingThePairingCancelsTalkAndGoesBackToPairing)
{
    MacAppDelegate& app = launchedPaired();
    // The settings page is opened first, so that ending on the pairing page is a real change and
    // not the state the test began with.
    app.presentation().open(MacPanelPage::settings);
    MacPushToTalkTestPeer::enter(app.talk(), MacTalkPhase::recording);

    runTask(app.hub().forgetPairing(pairing()));
    EXPECT_EQ(app.talk().phase(), MacTalkPhase::idle);
    // The page may change after the forgetting task has ended, so it is awaited, while talk must
    // be idle at once.
    EXPECT_TRUE(TestHub::spinUntil([&] { return app.presentation().page() == MacPanelPage::pairing; }));
}

TEST_F(MacAppDelegateReactionsTest, aRejectedPairingCancelsTalk)
{
    MacAppDelegate& app = launchedPaired();
    MacPushToTalkTestPeer::enter(app.talk(), MacTalkPhase::recording);
    // From here the hub refuses the token too, so a state request made during the rejection cannot
    // contradict it.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, u"revoked"_s));
    app.hub().rejectPairing(pairing());
    ASSERT_TRUE(waitUntil([&] { return app.hub().rejectedPairing().has_value(); }));
    EXPECT_EQ(app.talk().phase(), MacTalkPhase::idle);
}

TEST_F(MacAppDelegateReactionsTest, hidingTheApplicationHidesThePanelAndStopsListening)
{
    MacAppDelegate& app = launched();
    passivePanel(app);
    recordFromShortcut(app);
    ASSERT_TRUE(app.talk().shortcutEscapeHeld());

    // Raises only the signal; the application's own state does not change. The checks follow
    // directly, so the reaction has to be synchronous.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_FALSE(app.presentation().visible());
    EXPECT_EQ(app.talk().phase(), MacTalkPhase::idle);
    EXPECT_FALSE(app.talk().shortcutEscapeHeld());
}

// Clicks in turn on the panel, elsewhere while pinned, on the shell while unpinned, and elsewhere
// while unpinned. Only the last may close the panel.
TEST_F(MacAppDelegateReactionsTest, aClickElsewhereTakesTheFocusFromThePanelAndClosesItUnlessPinned)
{
    MacAppDelegate& app = launched();
    CorvanePanel& panel = passivePanel(app);
    app.presentation().setPin(true);
    // The passive panel has no focus, so it is set by hand; otherwise the check that a click
    // outside removes it would prove nothing.
    app.presentation().setFocused(true);

    outsideClicks.click(panel.frameGeometry().center());
    EXPECT_TRUE(app.presentation().focused()) << "a press on the panel is its own";
    // Forty pixels right of and below the bottom right corner lies outside the frame, where the
    // centre used above lies inside.
    outsideClicks.click(panel.frameGeometry().bottomRight() + QPoint(40, 40));
    EXPECT_FALSE(app.presentation().focused());
    EXPECT_TRUE(panel.isVisible()) << "kept open";

    app.presentation().setPin(false);
    outsideClicks.click(panel.frameGeometry().bottomRight() + QPoint(40, 40), Qt::LeftButton,
                        OutsideClickMonitor::Target::shell);
    EXPECT_TRUE(panel.isVisible()) << "the status item's own click decides";
    outsideClicks.click(panel.frameGeometry().bottomRight() + QPoint(40, 40));
    EXPECT_FALSE(app.presentation().visible());
    EXPECT_FALSE(panel.isVisible()) << "an unpinned panel closes at a click elsewhere";

    // A monitor left running would go on reporting clicks to an application that is shutting down.
    app.applicationWillTerminate();
    EXPECT_FALSE(outsideClicks.running);
}

TEST_F(MacAppDelegateReactionsTest, switchingToAnotherDesktopPlacesThePanelAgain)
{
    MacAppDelegate& app = launched();
    app.presentation().show(MacPanelShowMode::show);
    CorvanePanel* panel = app.panelController().panel();
    ASSERT_TRUE(panel && QTest::qWaitForWindowExposed(panel));
    // A copy of the frame, taken before the panel moves, so the later comparison is with the
    // original place.
    const QRectF placed = *app.panelController().panelFrame();
    panel->move(panel->pos() + QPoint(-120, 80));
    // The move arrives through window events; switching before it has landed could compare a panel
    // that never left its place.
    ASSERT_TRUE(TestHub::spinUntil([&] { return *app.panelController().panelFrame() != placed; }));

    activeDesktop.switchDesktop();
    EXPECT_EQ(*app.panelController().panelFrame(), placed) << "back below the status item";

    delegate.reset();
    activeDesktop.switchDesktop();  // reaches nothing once the delegate is gone
}

TEST_F(MacAppDelegateReactionsTest, appearanceReachesSpeechRecognitionAndThePanelScale)
{
    // Written before launching, to show that the stored value reaches speech recognition without
    // any later change of the setting.
    defaults.setBool(u"mac.lowResource"_s, true);
    MacAppDelegate& app = launched();
    EXPECT_TRUE(app.localSTT().lowResource()) << "the value at launch is handed over at once";

    app.appearance().setFlag(MacAppearanceFlag::lowResource, false);
    EXPECT_FALSE(app.localSTT().lowResource());

    app.appearance().setUIScalePercent(125);
    EXPECT_DOUBLE_EQ(app.panelController().appliedUIScale(), 1.25);
}

// Counts fetches over several showings: none while automatic checks are off, one when they are on
// and due, and no more while that check runs or after it was answered.
TEST_F(MacAppDelegateReactionsTest, showingThePanelChecksForUpdatesOnlyWhenAutomaticChecksAreOnAndDue)
{
    MacAppDelegate& app = launched();
    const auto fetches = [&] { return updateFeed.calls().size(); };
    app.updates().setAutomatic(false);
    app.presentation().show(MacPanelShowMode::show);
    // An absence can only be shown by waiting, so each "no fetch" check watches the feed for 200
    // ms.
    EXPECT_FALSE(TestHub::spinUntil([&] { return fetches() > 0; }, 200ms)) << "automatic checks are off";
    EXPECT_TRUE(app.updates().isCheckDue());

    // Hiding first makes the next show a real change from hidden to visible.
    app.presentation().setVisible(false);
    app.updates().setAutomatic(true);
    app.presentation().show(MacPanelShowMode::show);
    ASSERT_TRUE(TestHub::spinUntil([&] { return fetches() == 1; }));
    EXPECT_EQ(updateFeed.calls().front()->feed, updateFeedURL());
    // The check stops being due when it starts, not when it is answered; the feed has not replied
    // yet.
    EXPECT_FALSE(app.updates().isCheckDue());
    app.presentation().setVisible(true);  // a repeated value
    app.presentation().setVisible(false);
    app.presentation().show(MacPanelShowMode::show);  // while the first check runs
    EXPECT_FALSE(TestHub::spinUntil([&] { return fetches() > 1; }, 200ms));

    updateFeed.answer(0, UpdateFeedResult::unlisted());
    // The task has to be over, or the last showing would be held back by the running check and say
    // nothing about when the next is due.
    ASSERT_TRUE(TestHub::spinUntil([&] { return !app.updates().hasTask(); }));
    app.presentation().setVisible(false);
    app.presentation().show(MacPanelShowMode::show);
    EXPECT_FALSE(TestHub::spinUntil([&] { return fetches() > 1; }, 200ms)) << "not due again for a day";
}

// Takes an update from the feed's answer to the button on the settings page, and shows that the
// section works with the application's own updater, since the click moves that updater's phase.
TEST_F(MacAppDelegateReactionsTest, theSettingsPageOffersAnAvailablePackageThroughTheApplicationsSelfUpdater)
{
    MacAppDelegate& app = launched();
    app.presentation().show(MacPanelShowMode::show);
    app.presentation().open(MacPanelPage::settings);
    UpdatePackage package;
    package.url = UpdateOrigin::current().address(u"/downloads/linux/CorvaneMac-0.2.0.zip"_s);
    package.sha256 = QString(64, u'b');
    package.size = 10;
    app.updates().check(true);
    ASSERT_TRUE(TestHub::spinUntil([&] { return updateFeed.calls().size() == 1; }));
    // Version 0.2.0 build 1 is newer than the 0.1.0 build 1 in the fixture's manifest, so the
    // package is offered.
    updateFeed.answer(0, UpdateFeedResult::listedAs({0, 2, 0, 1}, package));
    ASSERT_TRUE(TestHub::spinUntil([&] { return !app.updates().hasTask(); }));

    auto* section = app.panelController().panel()->findChild<MacUpdateSection*>();
    ASSERT_NE(section, nullptr);
    MacSelfUpdateControls* controls = section->selfUpdateControls();
    ASSERT_NE(controls, nullptr) << "the section got the application's self-updater";
    // isVisibleTo asks whether the controls would show if the section did, so the result does not
    // depend on what is scrolled or covered.
    EXPECT_TRUE(controls->isVisibleTo(section));
    EXPECT_EQ(controls->offer().package, package);
    EXPECT_EQ(controls->offer().release, (ReleaseVersion{0, 2, 0, 1}));
    controls->relaunchButton()->click();
    EXPECT_EQ(app.selfUpdater().phase(), MacSelfUpdater::Phase::failed(MacSelfUpdateError(MacSelfUpdateError::Kind::notPermitted)))
        << "a test process never updates itself";
}

TEST_F(MacAppDelegateReactionsTest, ctrlReturnOnTheThreadPageSendsTheDraftOnceAndNotUnderALightbox)
{
    hub.on("POST", u"/v1/tell"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    // The open thread reads its history: a thread the hub no longer knows would take no message.
    hub.on("GET", u"/v1/thread"_s).reply(HubReply::json(QJsonObject{{u"messages"_s, QJsonArray()}}));
    // Counts the messages that reached the hub, so the test sees what was sent and not just what
    // the page shows.
    const auto tells = [&] { return hub.requests("POST", u"/v1/tell"_s).size(); };
    MacAppDelegate& app = launchedPaired();
    app.presentation().show(MacPanelShowMode::show);
    CorvanePanel* panel = app.panelController().panel();
    ASSERT_TRUE(panel && QTest::qWaitForWindowExposed(panel));
    SessionCard card;
    card.origin = u"studio"_s;
    card.thread = u"t1"_s;
    card.label = u"Fix the build"_s;
    card.readable = true;
    card.route = u"r"_s;
    app.threads().select(card);
    app.presentation().open(MacPanelPage::thread);
    ASSERT_EQ(app.presentation().page(), MacPanelPage::thread);
    MacThreadModel* thread = app.threads().selectedModel();
    ASSERT_NE(thread, nullptr);
    // The key goes to the window and not to a chosen widget, so it takes the route a real key
    // press takes through the panel.
    const auto ctrlReturn = [&] { QTest::keyClick(panel->windowHandle(), Qt::Key_Return, Qt::ControlModifier); };

    thread->setDraft(u"hello"_s);
    thread->setLightbox(MacThreadLightboxItem{QUuid::createUuid(), QImage(), u"shot.png"_s});
    ctrlReturn();
    EXPECT_FALSE(TestHub::spinUntil([&] { return tells() > 0; }, 200ms)) << "the lightbox is over the composer";
    // The blocked key must also leave the text alone, or the next press would have nothing to
    // send.
    EXPECT_EQ(thread->draft(), u"hello"_s);

    thread->setLightbox(std::nullopt);
    ctrlReturn();
    EXPECT_TRUE(TestHub::spinUntil([&] { return tells() == 1; }));
    EXPECT_EQ(thread->draft(), QString());
    // The draft was emptied by the first sending, so a repeated press must not produce a second
    // message.
    ctrlReturn();
    EXPECT_FALSE(TestHub::spinUntil([&] { return tells() > 1; }, 200ms)) << "nothing is left to send";
}

// The local speaker agent's files in the test's home, with a fresh heartbeat. Sampling runs on a
// thread of its own at its real pace, so these tests wait for readings in real time.
class MacAppDelegatePlaybackSamplingTest : public MacAppDelegateReactionsTest {
protected:
    MacAppDelegatePlaybackSamplingTest()
    {
        // The base constructor has run but no delegate exists yet, so the agent's folder and unit
        // are there before anything looks for them.
        makeFolder(root(), 0755);
        writeUnit(QDir::homePath(), unitRunning(root()));
    }

    ~MacAppDelegatePlaybackSamplingTest() override
    {
        // The sampler reads these files from its own thread, so the delegate goes before they are
        // removed. The base destructor would do this too late, as it runs after this body.
        delegate.reset();
        QDir(root()).removeRecursively();
        QFile::remove(unitPath(QDir::homePath()));
    }

    static QString root() { return QDir::homePath() + u"/agent"_s; }
    void beat(const QJsonObject& done = {}) const
    {
        // The time comes from the manual clock, one second back, so the heartbeat's age does not
        // grow while a test waits in real time. "done" maps line ids to the times they finished.
        const QJsonObject heartbeat{{u"at"_s, clock.wallSeconds() - 1}, {u"done"_s, done}};
        writeFile(root() + u"/heartbeat"_s, QJsonDocument(heartbeat).toJson(QJsonDocument::Compact));
    }
    // Without the heartbeat file the delegate has no local playback to report, as the sampling
    // test below expects.
    static void stopBeating() { QFile::remove(root() + u"/heartbeat"_s); }

    // The sampler pointer is checked first, since the delegate may have none.
    static bool sampling(const MacAppDelegate& app)
    {
        return app.playbackSampler() && app.playbackSampler()->running();
    }

};

// Hiding the panel must clear the reading and stop the sampler at once; showing it must bring a
// reading without further action.
TEST_F(MacAppDelegatePlaybackSamplingTest, samplesWhileASurfaceShowsAndForgetsTheReadingWhenNoneDoes)
{
    MacAppDelegate& app = launched();
    beat();
    EXPECT_FALSE(TestHub::spinUntil([&] { return app.hub().localPlayback().has_value(); }, 100ms))
        << "nothing is sampled while no surface shows";
    EXPECT_FALSE(sampling(app));

    app.presentation().show(MacPanelShowMode::show);
    EXPECT_TRUE(TestHub::spinUntil([&] { return app.hub().localPlayback().has_value(); }))
        << "the first reading is taken at once";
    stopBeating();
    EXPECT_TRUE(TestHub::spinUntil([&] { return !app.hub().localPlayback(); })) << "and read again";
    beat();
    ASSERT_TRUE(TestHub::spinUntil([&] { return app.hub().localPlayback().has_value(); }));

    app.presentation().setVisible(false);
    EXPECT_FALSE(app.hub().localPlayback()) << "no reading outlives a hidden period";
    EXPECT_FALSE(sampling(app));
    // One second is longer than the normal pace of 750 ms, so a sampler that was still running
    // would have read the fresh heartbeat by then.
    EXPECT_FALSE(TestHub::spinUntil([&] { return app.hub().localPlayback().has_value(); }, 1s));
}

// Each condition doubles the pause on its own, from 750 ms to 1500 ms; low resource mode is
// switched off before reduced motion is tried, so the two are not mixed.
TEST_F(MacAppDelegatePlaybackSamplingTest, samplesHalfAsOftenInLowResourceModeOrWithReducedMotion)
{
    MacAppDelegate& app = launched();
    app.presentation().show(MacPanelShowMode::show);
    ASSERT_TRUE(sampling(app));
    EXPECT_EQ(app.playbackSampler()->interval(), 750ms);

    app.appearance().setFlag(MacAppearanceFlag::lowResource, true);
    EXPECT_EQ(app.playbackSampler()->interval(), 1500ms);
    app.appearance().setFlag(MacAppearanceFlag::lowResource, false);
    EXPECT_EQ(app.playbackSampler()->interval(), 750ms);

    SystemAppearance reduced;
    reduced.reduceMotion = true;
    appearanceSource.set(reduced);
    EXPECT_EQ(app.playbackSampler()->interval(), 1500ms);

    app.presentation().setVisible(false);
    app.appearance().setFlag(MacAppearanceFlag::lowResource, true);
    EXPECT_FALSE(sampling(app)) << "a new pace starts nothing while no surface shows";
}

// The agent finished line "L1" before the hub told of it: the reading stays the same, so it is not
// handed over again, yet once the line arrives this Mac counts it as the line it finished, and
// still does after the agent forgot it.
TEST_F(MacAppDelegatePlaybackSamplingTest, anUnchangedReadingMeetsTheLinesThatArriveLater)
{
    QJsonObject state = delegateHubState();
    // The hub's "you" matches the "device" of the line sent below, which makes it a line meant for
    // this computer.
    state.insert(u"you"_s, u"mac"_s);
    state.insert(u"devices"_s, QJsonArray{QJsonObject{{u"id"_s, u"mac"_s}, {u"name"_s, u"This computer"_s},
                                                      {u"platform"_s, u"linux"_s}, {u"online"_s, true}}});
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(state));
    MacAppDelegate& app = launchedPaired();
    // An event pushed before the stream is open would have no listener, so the test waits for the
    // connection as well as the state.
    ASSERT_TRUE(TestHub::spinUntil([&] { return app.hub().state().has_value() && hub.openStreamCount() == 1; }));
    beat(QJsonObject{{u"L1"_s, clock.wallSeconds() - 2}});
    app.presentation().show(MacPanelShowMode::show);
    // The reading that lists L1 has to be in before the line is sent, as that order is what the
    // test is about.
    ASSERT_TRUE(TestHub::spinUntil([&] { return app.hub().localPlayback().has_value(); }));

    const QJsonObject line{{u"id"_s, u"L1"_s}, {u"at"_s, u"2023-11-14T22:13:17Z"_s}, {u"device"_s, u"mac"_s},
                           {u"text"_s, u"Done."_s}};
    // A blank line ends an event in the stream, and compact JSON keeps the data on the single line
    // that one "data:" field can hold.
    hub.pushEvent("event: line\ndata: " + QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n\n");
    ASSERT_TRUE(TestHub::spinUntil([&] { return !app.hub().recent().isEmpty(); }));
    EXPECT_EQ(app.hub().localCompletedLine().value_or(Line()).id, u"L1"_s);

    // This heartbeat has an empty "done", as if the agent had forgotten L1.
    beat();
    ASSERT_TRUE(TestHub::spinUntil([&] {
        // Waits for a reading that is present and has nothing drained; a missing reading would not
        // show that the new heartbeat was read.
        return app.hub().localPlayback() && app.hub().localPlayback()->drained.isEmpty();
    }));
    EXPECT_EQ(app.hub().localCompletedLine().value_or(Line()).id, u"L1"_s);
}

}  // namespace
