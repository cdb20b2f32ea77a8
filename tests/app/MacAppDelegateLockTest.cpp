/*
 * Tests how a delegate reacts to screen lock news that comes over D-Bus. The fixture joins a fake
 * login manager and screensaver, a real LogindScreenLockProbe reading them, and a delegate built
 * on the platform fakes. A test sets the fake session's properties, launches or sends a signal,
 * waits for the probe or for the screen lock's signals, and then checks what the delegate allows.
 * Properties have to be set before the signal that makes the delegate look at them.
 */
#include "app/MacAppDelegate.h"

#include "DelegatePlatform.h"

#include "platform/LogindScreenLockProbe.h"
#include "shell/CorvanePanel.h"
#include "support/FakeSessionLockBus.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"
#include "threads/MacThreadsModel.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A launched delegate whose lock probe reads the fake login manager and screensaver.
class MacAppDelegateLockTest : public FakeSessionLockBusTest, protected DelegatePlatform {
protected:
    void SetUp() override
    {
        // The base may skip the test or fail it; the probe is then left unmade, as the test body
        // will not run.
        FakeSessionLockBusTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            makeProbe();
    }

    // A probe that has read nothing yet.
    void makeProbe()
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        lockProbe = std::make_shared<LogindScreenLockProbe>(
            bus, bus, ScreenLockServices{desktop.serviceName(), desktop.serviceName()}, 30s);
        // The spy is attached before a delegate gets the probe, so the first answer cannot slip
        // past launched().
        probed = std::make_unique<QSignalSpy>(lockProbe.get(), &ScreenLockProbe::probed);
    }

    MacAppDelegate& makeDelegate()
    {
        MacAppDelegate::Services services = DelegatePlatform::services();
        services.screenLockProbe = lockProbe;
        delegate = std::make_unique<MacAppDelegate>(std::move(services));
        return *delegate;
    }

    // Launched, with the probe's first answers in.
    MacAppDelegate& launched()
    {
        MacAppDelegate& app = makeDelegate();
        runTask(app.applicationDidFinishLaunching());
        // Launching can finish before the bus has answered, hence the wait. ASSERT needs a void
        // function, so a timeout here is recorded and the test goes on.
        EXPECT_TRUE(waitUntil([&] { return probed->count() > 0; })) << "the lock probe answers at launch";
        return app;
    }

    // Launched and unlocked, the panel shown and key, a draft counting down to its automatic send.
    MacAppDelegate& unlockedWithKeyPanel()
    {
        MacAppDelegate& app = launched();
        app.presentation().show(MacPanelShowMode::show);
        CorvanePanel* panel = app.panelController().panel();
        // Talk is put into its countdown only once the window is active, so that the focus change
        // is over by then.
        EXPECT_TRUE(panel && QTest::qWaitForWindowActive(panel));
        reviewCountingDown(app);
        return app;
    }

    // An interruption pauses the countdown and keeps the draft.
    static void reviewCountingDown(MacAppDelegate& app)
    {
        MacPushToTalkTestPeer::enter(app.talk(), MacTalkPhase::choose);
        MacPushToTalkTestPeer::startCountdown(app.talk());
    }

    static bool capturesAllowed(MacAppDelegate& app)
    {
        // Both hooks are asked on each call, so a test that checks capturing also proves that talk
        // and threads agree.
        const bool talk = app.talk().hooks().captureIsAllowed();
        EXPECT_EQ(app.threads().hooks().captureIsAllowed(), talk) << "talk and dictation answer alike";
        return talk;
    }

    std::shared_ptr<LogindScreenLockProbe> lockProbe;
    std::unique_ptr<QSignalSpy> probed;
    // Declared last and so destroyed first, while the probe and the fakes of the base classes, to
    // which it holds pointers, still exist.
    std::unique_ptr<MacAppDelegate> delegate;
};

}  // namespace

// Expects an unlocked screen only when a session is found, active and not hinted as locked, and no
// screensaver runs.
TEST_F(MacAppDelegateLockTest, theScreenCountsAsLockedUntilTheProbeAnswersUnlocked)
{
    struct Case {
        const char* name;
        bool hasSession;
        bool lockedHint;
        bool sessionActive;
        bool screenSaver;
        bool unlocked;
    };
    // The first row is the one unlocked case; each other row changes a single input of it, so a
    // failure points to that input.
    const Case cases[] = {
        {"unlockedSession", true, false, true, false, true},
        {"lockedSession", true, true, true, false, false},
        {"sessionInTheBackground", true, false, false, false, false},
        {"screenSaverRunning", true, false, true, true, false},
        {"noSessionFound", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old delegate goes before its probe is replaced, and the new spy starts at zero, so
        // an answer from the previous case cannot end this one's wait.
        delegate.reset();
        makeProbe();
        desktop.hasSession = c.hasSession;
        desktop.session = {{u"Active"_s, c.sessionActive}, {u"LockedHint"_s, c.lockedHint}};
        desktop.screenSaverActive = QVariant(c.screenSaver);

        MacAppDelegate& app = makeDelegate();
        // Checked before launching: a delegate that has no answer must not take the screen for
        // unlocked.
        EXPECT_FALSE(app.screenKnownUnlocked()) << "nothing read yet";

        runTask(app.applicationDidFinishLaunching());
        ASSERT_TRUE(waitUntil([&] { return probed->count() > 0; }));

        EXPECT_EQ(app.screenKnownUnlocked(), c.unlocked);
        EXPECT_EQ(capturesAllowed(app), c.unlocked);
    }
}

// Only the Lock signal is sent and the session's properties stay as they are, so the signal alone
// has to be enough to lock.
TEST_F(MacAppDelegateLockTest, aLockInterruptsTalkAndForbidsCommitting)
{
    MacAppDelegate& app = unlockedWithKeyPanel();
    ASSERT_TRUE(app.screenKnownUnlocked());
    EXPECT_TRUE(app.presentation().hooks().canCommit());
    EXPECT_TRUE(capturesAllowed(app));

    QSignalSpy interrupted(app.screenLock(), &MacScreenLock::interruptRequested);
    desktop.sendLock();
    ASSERT_TRUE(waitUntil([&] { return !interrupted.isEmpty(); }));

    EXPECT_FALSE(app.talk().counting()) << "the countdown pauses";
    EXPECT_EQ(app.talk().phase(), MacTalkPhase::choose) << "the draft stays";
    EXPECT_TRUE(app.screenLock()->screenLockReported());
    EXPECT_FALSE(app.screenKnownUnlocked());
    EXPECT_FALSE(app.presentation().hooks().canCommit());
    EXPECT_FALSE(capturesAllowed(app));
}

TEST_F(MacAppDelegateLockTest, onlyTheSessionsOwnAnswerUnlocksAgain)
{
    MacAppDelegate& app = unlockedWithKeyPanel();
    QSignalSpy interrupted(app.screenLock(), &MacScreenLock::interruptRequested);
    QSignalSpy resynced(app.screenLock(), &MacScreenLock::resyncRequested);
    // The hint changes before the signal, so a probe that reads the session in response finds it
    // locked.
    desktop.session.insert(u"LockedHint"_s, true);
    desktop.sendLock();
    ASSERT_TRUE(waitUntil([&] { return interrupted.count() == 1; }));

    // Another program's Unlock signal is not the login manager's.
    desktop.sendUnlockFromElsewhere();
    // Proving that nothing happens takes a fixed wait; 300 ms is given for a resync to show up.
    EXPECT_FALSE(resynced.wait(300));
    EXPECT_FALSE(app.screenKnownUnlocked());

    // The login manager's Unlock while the session still reads locked interrupts again.
    reviewCountingDown(app);
    desktop.sendUnlock();
    // The spy counts from its creation: the Lock made it 1, so this Unlock has to bring it to 2.
    ASSERT_TRUE(waitUntil([&] { return interrupted.count() == 2; }));
    EXPECT_FALSE(app.talk().counting());
    EXPECT_TRUE(resynced.isEmpty());
    EXPECT_FALSE(app.screenKnownUnlocked());
    EXPECT_FALSE(app.presentation().hooks().canCommit());
    EXPECT_FALSE(capturesAllowed(app));

    // With the hint cleared first, the same signal that interrupted above now leads to a resync.
    desktop.session.insert(u"LockedHint"_s, false);
    desktop.sendUnlock();
    ASSERT_TRUE(waitUntil([&] { return !resynced.isEmpty(); }));
    EXPECT_TRUE(app.screenKnownUnlocked());
    EXPECT_TRUE(app.presentation().hooks().canCommit());
    EXPECT_TRUE(capturesAllowed(app));
}
