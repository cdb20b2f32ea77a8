/*
 * Checks when the lock state lets captures run and how it reacts to lock, sleep, session and
 * screen saver events. The fixture tests run the login manager's probe against a fake desktop:
 * they set what the desktop answers, call startLock(), then send an event through decisionAfter(),
 * which turns the emitted signals into one decision. The order matters, because an unlock is
 * judged by asking the desktop again, so its answers must change before the signal goes out. The
 * last test uses a fake probe that answers on command, which exposes the moment between question
 * and answer.
 */
#include "shell/MacScreenLock.h"

#include "platform/LogindScreenLockProbe.h"
#include "support/FakeScreenLockProbe.h"
#include "support/FakeSessionLockBus.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Both maps keep Active true and differ in the hint alone, because a session that is not active
// counts as locked whatever its hint says.
const QVariantMap Unlocked{{u"Active"_s, true}, {u"LockedHint"_s, false}};
const QVariantMap Locked{{u"Active"_s, true}, {u"LockedHint"_s, true}};

// The lock state over the login manager's probe, against a fake desktop on the private bus.
class MacScreenLockTest : public FakeSessionLockBusTest {
protected:
    void startLock()
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        // The one private connection and the one fake service name are each passed twice, so a
        // single fake desktop plays both services the probe talks to.
        probe = std::make_unique<LogindScreenLockProbe>(
            bus, bus, ScreenLockServices{desktop.serviceName(), desktop.serviceName()}, 30s);
        lock = std::make_unique<MacScreenLock>(*probe);
        // The spy exists before start(), so the first answer cannot slip past it. Waiting for that
        // answer means a test's own events meet a lock state that already knows the screen.
        QSignalSpy probed(probe.get(), &ScreenLockProbe::probed);
        lock->start();
        ASSERT_TRUE(waitUntil([&] { return !probed.isEmpty(); }));
    }

    // Waits for the lock's decision after a desktop event: interrupt or resynchronise.
    enum class Decision { none, interrupt, resync };
    // Both spies are attached before the event is sent, so a signal emitted during send() counts
    // as well as one that arrives later over the bus.
    Decision decisionAfter(const std::function<void()>& send)
    {
        QSignalSpy interrupted(lock.get(), &MacScreenLock::interruptRequested);
        QSignalSpy resynced(lock.get(), &MacScreenLock::resyncRequested);
        send();
        const bool decided = waitUntil([&] { return interrupted.count() + resynced.count() > 0; });
        if (!decided)
            return Decision::none;
        // An event must lead to one decision: an interrupt together with a resync gives a sum of 2
        // and fails here.
        EXPECT_EQ(interrupted.count() + resynced.count(), 1);
        return interrupted.count() ? Decision::interrupt : Decision::resync;
    }

    // Declared before the lock, which keeps using it by reference: members are destroyed in
    // reverse order, so the lock goes first.
    std::unique_ptr<LogindScreenLockProbe> probe;
    std::unique_ptr<MacScreenLock> lock;
};

struct StartCase {
    const char* name;
    bool hasSession;
    QVariantMap session;
    // A QVariant rather than a bool, so that a case can answer with the wrong type.
    QVariant screenSaver;
    bool captureAllowed;
    bool screenSaverFlag;
};

}  // namespace

TEST_F(MacScreenLockTest, capturesAreAllowedOnlyOnAScreenKnownToBeUnlocked)
{
    // Doubt is treated differently by source. A missing session or a hint of the wrong type (the
    // integer 1) refuses captures, while an unreadable screen saver answer (the string "?") counts
    // as not running and leaves an unlocked session allowed.
    const StartCase cases[] = {
        {"unlocked", true, Unlocked, QVariant(false), true, false},
        {"locked", true, Locked, QVariant(false), false, false},
        {"unknownSession", false, {}, QVariant(false), false, false},
        {"unreadableHint", true, {{u"Active"_s, true}, {u"LockedHint"_s, 1}}, QVariant(false), false, false},
        {"screenSaverRunning", true, Unlocked, QVariant(true), false, true},
        {"screenSaverUnknown", true, Unlocked, QVariant(u"?"_s), true, false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.hasSession = c.hasSession;
        desktop.session = c.session;
        desktop.screenSaverActive = c.screenSaver;
        startLock();
        EXPECT_EQ(lock->screenSaverRunning(), c.screenSaverFlag);
        EXPECT_EQ(lock->knownUnlocked(), c.captureAllowed);
        // Attached after startLock(), so it counts just what captureIsAllowed() emits: one
        // confirmation when it says yes, none when it refuses.
        QSignalSpy unlockConfirmed(lock.get(), &MacScreenLock::unlockConfirmed);
        EXPECT_EQ(lock->captureIsAllowed(), c.captureAllowed);
        EXPECT_EQ(unlockConfirmed.count(), c.captureAllowed ? 1 : 0);
    }
}

TEST_F(MacScreenLockTest, lockingInterruptsAndUnlockingResynchronises)
{
    startLock();
    desktop.session = Locked;
    EXPECT_EQ(decisionAfter([&] { desktop.sendLock(); }), Decision::interrupt);
    EXPECT_TRUE(lock->screenLockReported());
    EXPECT_FALSE(lock->captureIsAllowed());

    desktop.session = Unlocked;
    // The count is checked before captureIsAllowed() is called below, since that call emits
    // unlockConfirmed itself and would make it 2.
    QSignalSpy unlockConfirmed(lock.get(), &MacScreenLock::unlockConfirmed);
    EXPECT_EQ(decisionAfter([&] { desktop.sendUnlock(); }), Decision::resync);
    EXPECT_EQ(unlockConfirmed.count(), 1);
    EXPECT_FALSE(lock->screenLockReported());
    EXPECT_TRUE(lock->captureIsAllowed());
}

TEST_F(MacScreenLockTest, anUnlockSignalWhileTheSessionStaysLockedInterruptsAgain)
{
    desktop.session = Locked;
    startLock();
    EXPECT_EQ(decisionAfter([&] { desktop.sendUnlock(); }), Decision::interrupt);
    EXPECT_TRUE(lock->screenLockReported()) << "the fresh answer sets the flag again";
    EXPECT_FALSE(lock->captureIsAllowed());
}

TEST_F(MacScreenLockTest, theScreenSaverStoppingOnALockedScreenKeepsCapturesRefused)
{
    startLock();
    EXPECT_EQ(decisionAfter([&] { desktop.sendScreenSaverActiveChanged(true); }), Decision::interrupt);
    EXPECT_TRUE(lock->screenSaverRunning());
    // No lock signal is sent for this change. The lock state learns of it by checking the session
    // when the screen saver stops, hence an interrupt and not a resync.
    desktop.session = Locked;
    EXPECT_EQ(decisionAfter([&] { desktop.sendScreenSaverActiveChanged(false); }), Decision::interrupt);
    EXPECT_FALSE(lock->screenSaverRunning());
    EXPECT_FALSE(lock->captureIsAllowed());
}

TEST_F(MacScreenLockTest, sleepInterruptsWithoutReportingALockAndWakingRechecks)
{
    startLock();
    EXPECT_EQ(decisionAfter([&] { desktop.sendPrepareForSleep(true); }), Decision::interrupt);
    EXPECT_FALSE(lock->screenLockReported());
    EXPECT_EQ(decisionAfter([&] { desktop.sendPrepareForSleep(false); }), Decision::resync);
    // The session is still unlocked by its hint; losing Active is enough to interrupt.
    EXPECT_EQ(decisionAfter([&] { desktop.sendSessionChange({{u"Active"_s, false}}); }), Decision::interrupt);
    EXPECT_FALSE(lock->captureIsAllowed()) << "a session switched away counts as locked";
}

TEST(MacScreenLock, anUnlockEventDecidesOnlyOnTheFreshAnswer)
{
    FakeScreenLockProbe probe;
    MacScreenLock lock(probe);
    lock.start();
    probe.answer();
    probe.fire(ScreenLockProbe::SessionEvent::locked);
    // Created after the locked event, so the interrupt that belongs to it is not counted below.
    QSignalSpy interrupted(&lock, &MacScreenLock::interruptRequested);
    QSignalSpy resynced(&lock, &MacScreenLock::resyncRequested);

    const int probesBefore = probe.probes;
    probe.fire(ScreenLockProbe::SessionEvent::unlocked);
    // The unlock event asks the probe once more, and the decision waits until answer() delivers
    // the result.
    EXPECT_EQ(probe.probes, probesBefore + 1);
    EXPECT_EQ(resynced.count(), 0) << "no decision on the answers in hand";
    probe.answer();
    EXPECT_EQ(resynced.count(), 1);
    EXPECT_EQ(interrupted.count(), 0);
}
