#include "platform/LogindScreenLockProbe.h"

#include "support/FakeSessionLockBus.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Event = ScreenLockProbe::SessionEvent;

class LogindScreenLockProbeTest : public FakeSessionLockBusTest {
protected:
    // The services answer at once, but a busy machine may take seconds to pass the answer on.
    std::unique_ptr<LogindScreenLockProbe> makeProbe(std::chrono::milliseconds timeout = 30s)
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        return std::make_unique<LogindScreenLockProbe>(
            bus, bus, ScreenLockServices{desktop.serviceName(), desktop.serviceName()}, timeout);
    }

    static bool probes(ScreenLockProbe& probe)
    {
        QSignalSpy probed(&probe, &ScreenLockProbe::probed);
        probe.probe();
        return waitUntil([&] { return !probed.isEmpty(); });
    }

    // The next event the probe reports; none when it reports none.
    static std::optional<Event> nextEvent(ScreenLockProbe& probe, const std::function<void()>& send)
    {
        QSignalSpy events(&probe, &ScreenLockProbe::sessionEvent);
        send();
        if (!waitUntil([&] { return !events.isEmpty(); }))
            return std::nullopt;
        return events.first().first().value<Event>();
    }
};

struct AnswerCase {
    const char* name;
    bool hasSession;
    QVariantMap session;
    std::optional<QVariant> screenSaver;
    std::optional<bool> locked;
    std::optional<bool> screenSaverRunning;
};

}  // namespace

TEST_F(LogindScreenLockProbeTest, answersFromTheSessionAndTheScreenSaver)
{
    const AnswerCase cases[] = {
        {"unlocked", true, {{u"Active"_s, true}, {u"LockedHint"_s, false}}, QVariant(false), false, false},
        {"locked", true, {{u"Active"_s, true}, {u"LockedHint"_s, true}}, QVariant(false), true, false},
        {"sessionInTheBackground", true, {{u"Active"_s, false}, {u"LockedHint"_s, false}}, QVariant(false), true, false},
        {"noHintButActive", true, {{u"Active"_s, true}}, QVariant(false), false, false},
        {"neitherProperty", true, {}, QVariant(false), std::nullopt, false},
        {"hintOfTheWrongType", true, {{u"Active"_s, true}, {u"LockedHint"_s, u"no"_s}}, QVariant(false), std::nullopt,
         false},
        {"noSession", false, {}, QVariant(false), std::nullopt, false},
        {"screenSaverRunning", true, {{u"Active"_s, true}, {u"LockedHint"_s, false}}, QVariant(true), false, true},
        {"noScreenSaver", true, {{u"Active"_s, true}, {u"LockedHint"_s, false}}, std::nullopt, false, std::nullopt},
        {"screenSaverOfTheWrongType", true, {{u"Active"_s, true}}, QVariant(u"on"_s), false, std::nullopt},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.hasSession = c.hasSession;
        desktop.session = c.session;
        desktop.screenSaverActive = c.screenSaver;
        const auto probe = makeProbe();
        EXPECT_EQ(probe->sessionLocked(), std::nullopt) << "unknown before the first answer";
        ASSERT_TRUE(probes(*probe));
        EXPECT_EQ(probe->sessionLocked(), c.locked);
        EXPECT_EQ(probe->screenSaverRunning(), c.screenSaverRunning);
    }
}

TEST_F(LogindScreenLockProbeTest, servicesThatNeverAnswerLeaveBothUnknown)
{
    desktop.silent = true;
    const auto probe = makeProbe(200ms);
    ASSERT_TRUE(probes(*probe));
    EXPECT_EQ(probe->sessionLocked(), std::nullopt);
    EXPECT_EQ(probe->screenSaverRunning(), std::nullopt);
}

TEST_F(LogindScreenLockProbeTest, aLockSignalLocksAtOnceButAnUnlockSignalWaitsForAFreshRead)
{
    const auto probe = makeProbe();
    ASSERT_TRUE(probes(*probe));
    ASSERT_EQ(probe->sessionLocked(), false);

    EXPECT_EQ(nextEvent(*probe, [&] { desktop.sendLock(); }), Event::locked);
    EXPECT_EQ(probe->sessionLocked(), true);

    EXPECT_EQ(nextEvent(*probe, [&] { desktop.sendUnlock(); }), Event::unlocked);
    EXPECT_EQ(probe->sessionLocked(), true) << "a signal only ever locks";
    ASSERT_TRUE(probes(*probe));
    EXPECT_EQ(probe->sessionLocked(), false);
}

TEST_F(LogindScreenLockProbeTest, propertyChangesOfTheSessionAreLockEvents)
{
    const auto probe = makeProbe();
    ASSERT_TRUE(probes(*probe));

    EXPECT_EQ(nextEvent(*probe, [&] { desktop.sendSessionChange({{u"LockedHint"_s, true}}); }), Event::locked);
    EXPECT_EQ(probe->sessionLocked(), true);
    EXPECT_EQ(nextEvent(*probe, [&] { desktop.sendSessionChange({{u"LockedHint"_s, false}}); }), Event::unlocked);
    EXPECT_EQ(probe->sessionLocked(), true);

    ASSERT_TRUE(probes(*probe));
    EXPECT_EQ(nextEvent(*probe, [&] { desktop.sendSessionChange({{u"Active"_s, false}}); }), Event::sessionResigned);
    EXPECT_EQ(probe->sessionLocked(), true);
    EXPECT_EQ(nextEvent(*probe, [&] { desktop.sendSessionChange({{u"Active"_s, true}}); }), Event::sessionActivated);
}

TEST_F(LogindScreenLockProbeTest, sleepAndScreenSaverSignals)
{
    const auto probe = makeProbe();
    ASSERT_TRUE(probes(*probe));

    EXPECT_EQ(nextEvent(*probe, [&] { desktop.sendPrepareForSleep(true); }), Event::willSleep);
    EXPECT_EQ(nextEvent(*probe, [&] { desktop.sendPrepareForSleep(false); }), Event::woke);
    EXPECT_EQ(nextEvent(*probe, [&] { desktop.sendScreenSaverActiveChanged(true); }), Event::screenSaverStarted);
    EXPECT_EQ(probe->screenSaverRunning(), true);
    EXPECT_EQ(nextEvent(*probe, [&] { desktop.sendScreenSaverActiveChanged(false); }), Event::screenSaverStopped);
    EXPECT_EQ(probe->screenSaverRunning(), true) << "only a fresh read says the screensaver stopped";
    ASSERT_TRUE(probes(*probe));
    EXPECT_EQ(probe->screenSaverRunning(), false);
}

TEST_F(LogindScreenLockProbeTest, signalsFromOtherSendersAreIgnored)
{
    const auto probe = makeProbe();
    ASSERT_TRUE(probes(*probe));
    QSignalSpy events(probe.get(), &ScreenLockProbe::sessionEvent);
    desktop.sendUnlockFromElsewhere();
    // Bounded: the spoofed signal would have arrived long before.
    QTest::qWait(300);
    EXPECT_EQ(events.count(), 0);
}
