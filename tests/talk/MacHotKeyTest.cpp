/*
 * Checks the rules of MacHotKey's press state without a keyboard, through a fake grabber and a
 * fake modifier monitor. EscapeKey and MonitoredKey hand their fake to the hot key but keep a
 * plain pointer to it, so a test can send events into it and then compare the recorded reports. A
 * grabbed key starts with registerHotKey and hears the grabber's signals; a followed key starts
 * with installMonitors and also relies on the watchdog, which the table test ticks by hand.
 * Separate tests cover unregistering, destruction and refused starts.
 */
#include "talk/MacHotKey.h"

#include "support/FakeHotKeyGrabber.h"
#include "support/FakeModifierKeyMonitor.h"
#include "talk/TalkShortcutReports.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An Escape hot key on a fake grab, recording what it reports.
struct EscapeKey {
    // With `refuses` set the fake turns the grab down, and registerHotKey then answers
    // RefusedStatus.
    EscapeKey(bool refuses = false)
    {
        auto owned = std::make_unique<FakeHotKeyGrabber>();
        grabber = owned.get();
        grabber->refuses = refuses;
        MacHotKey::Settings settings;
        settings.escape = true;
        // Key code 53 is the one chordFor turns into Qt::Key_Escape, as the mapping test below
        // checks.
        settings.keyCode = 53;
        settings.identifier = 2;
        // The handler holds `this`, so an EscapeKey must stay where it was built for as long as
        // its hot key can report.
        settings.handle = [this](bool pressed) { reports.append(pressed); };
        settings.grabber = std::move(owned);
        key = std::make_unique<MacHotKey>(std::move(settings));
    }

    FakeHotKeyGrabber* grabber = nullptr;
    std::unique_ptr<MacHotKey> key;
    QList<bool> reports;
};

// A talk shortcut followed through a fake keyboard monitor, recording its reports.
struct MonitoredKey {
    explicit MonitoredKey(MacTalkShortcutKey shortcutKey, bool chordCallback = true)
    {
        // As with the grabber above, the pointer is kept before ownership moves on, and is good
        // only while the hot key holds the monitor.
        auto owned = std::make_unique<FakeModifierKeyMonitor>();
        monitor = owned.get();
        // Without the chord callbacks a chord or an Escape during a hold has no report of its own
        // and comes out as a plain "up"; two rows of the table test depend on this.
        MacHotKey::Settings settings = talkShortcutSettings(shortcutKey, reports, chordCallback);
        settings.monitor = std::move(owned);
        key = std::make_unique<MacHotKey>(std::move(settings));
    }

    FakeModifierKeyMonitor* monitor = nullptr;
    std::unique_ptr<MacHotKey> key;
    QStringList reports;
};

}  // namespace

TEST(MacHotKeyTest, registeringTakesTheChordOnceAndReportsEachChangeOfTheKey)
{
    EscapeKey escape;
    ASSERT_EQ(escape.key->registerHotKey(), 0);
    EXPECT_EQ(escape.key->registerHotKey(), 0) << "already registered";
    ASSERT_EQ(escape.grabber->grabs.size(), 1) << "a second registration takes nothing new";
    EXPECT_EQ(escape.grabber->grabs.first(), (HotKeyChord{Qt::Key_Escape, {}}));

    // Three signals make two reports: the second `true` finds the key already down, so only the
    // first press and the release are changes.
    Q_EMIT escape.grabber->activated(true);
    Q_EMIT escape.grabber->activated(true);
    Q_EMIT escape.grabber->activated(false);
    EXPECT_EQ(escape.reports, (QList<bool>{true, false})) << "a repeated press is one press";
}

TEST(MacHotKeyTest, aRefusedOrImpossibleGrabLeavesNothingRegistered)
{
    EscapeKey refused(true);
    EXPECT_EQ(refused.key->registerHotKey(), MacHotKey::RefusedStatus);
    EXPECT_FALSE(refused.key->registered());
    // The fake can emit its signal even after it refused, which shows that the hot key itself does
    // not listen to a grab it failed to get.
    Q_EMIT refused.grabber->activated(true);
    EXPECT_TRUE(refused.reports.isEmpty()) << "an event of a refused grab reaches nobody";

    // These settings have neither a grabber nor a monitor. Both start calls then answer
    // UnavailableStatus, which sets "nothing to try with" apart from RefusedStatus for a grab that
    // was tried and denied.
    MacHotKey::Settings settings;
    settings.escape = true;
    settings.keyCode = 53;
    MacHotKey withoutGrab(std::move(settings));
    EXPECT_EQ(withoutGrab.registerHotKey(), MacHotKey::UnavailableStatus);
    EXPECT_EQ(withoutGrab.installMonitors(), MacHotKey::UnavailableStatus);
}

TEST(MacHotKeyTest, unregisteringEndsAHeldPressButGoingAwayReportsNothing)
{
    EscapeKey escape;
    ASSERT_EQ(escape.key->registerHotKey(), 0);
    Q_EMIT escape.grabber->activated(true);
    // Unregistering in the middle of a press reports the release itself, so that whoever acted on
    // the press is not left waiting for an end that can no longer come.
    escape.key->unregister();
    EXPECT_EQ(escape.reports, (QList<bool>{true, false}));
    EXPECT_EQ(escape.grabber->releases, 1);
    EXPECT_FALSE(escape.key->registered());
    escape.key->unregister();
    EXPECT_EQ(escape.grabber->releases, 1) << "safe to call in any state";

    EscapeKey destroyed;
    ASSERT_EQ(destroyed.key->registerHotKey(), 0);
    Q_EMIT destroyed.grabber->activated(true);
    // Destruction, unlike unregister, stays silent about the open press. The hot key was given the
    // grabber, so only the reports may be read after this.
    destroyed.key.reset();
    EXPECT_EQ(destroyed.reports, QList<bool>{true}) << "no release reported when going away";
}

TEST(MacHotKeyTest, registrationKeysMapToTheirChords)
{
    struct Case {
        const char* name;
        quint32 keyCode;
        quint32 modifiers;
        std::optional<HotKeyChord> chord;
    };
    // The table ties mask 0x1800 to Control with Option and 0x0300 to Shift with Command; in Qt's
    // terms Option becomes Alt and Command becomes Meta. A key code outside the mapping, such as
    // 36, gives no chord rather than a default.
    const Case cases[] = {
        {"escape", 53, 0, HotKeyChord{Qt::Key_Escape, {}}},
        {"controlOptionSpace", 49, 0x1800, HotKeyChord{Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier}},
        {"shiftCommandSpace", 49, 0x0300, HotKeyChord{Qt::Key_Space, Qt::ShiftModifier | Qt::MetaModifier}},
        {"unknownKey", 36, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacHotKey::chordFor(c.keyCode, c.modifiers), c.chord);
    }
}

namespace {

// The steps a table row can play. `down`, `up` and `loseRelease` act on the step's key; the other
// four ignore it.
enum class Act { down, up, typeKey, typeEscape, loseRelease, watchdogTick, unregister };

struct Step {
    Act act;
    // Defaults to the right Option key, so a bare {down} presses that key. Rows for the right
    // Command shortcut must name their key, and one of them leaves it out to show that Option
    // alone reports nothing.
    ModifierKey key = ModifierKey::rightOption;
};

}  // namespace

TEST(MacHotKeyTest, modifierKeysAndKeySequencesGiveTheirReports)
{
    using enum Act;
    constexpr ModifierKey rightOption = ModifierKey::rightOption;
    constexpr ModifierKey rightCommand = ModifierKey::rightCommand;
    // A row holds the shortcut, the steps to play and the complete list of reports they must give;
    // an empty list means the steps have to stay silent.
    struct Case {
        const char* name;
        MacTalkShortcutKey shortcutKey;
        std::vector<Step> steps;
        QStringList reports;
        // Only the rows that end in `false` go without the cancel and escape callbacks.
        bool chordCallback = true;
    };
    // Two rows worth tracing. With Command held first, the Option press starts as part of a chord
    // and is kept back; letting Command go does not revive it, and Option's release only clears
    // the way, so the single "down" and "up" come from the clean press at the end. With a lost
    // release, the first tick finds the key no longer held and reports "up", the second tick has
    // nothing left to end, and the next press counts as usual.
    const Case cases[] = {
        {"tap", MacTalkShortcutKey::rightOption, {{down}, {up}}, {u"down"_s, u"up"_s}},
        {"holdOutlastsTheWatchdog", MacTalkShortcutKey::rightOption, {{down}, {watchdogTick}, {watchdogTick}, {up}},
         {u"down"_s, u"up"_s}},
        {"shiftWhileHeldCancelsAndNoReleaseFollows", MacTalkShortcutKey::rightOption,
         {{down}, {down, ModifierKey::leftShift}, {up, ModifierKey::leftShift}, {up}, {down}, {up}},
         {u"down"_s, u"cancel"_s, u"down"_s, u"up"_s}},
        {"commandHeldFirstKeepsThePressBackUntilRelease", MacTalkShortcutKey::rightOption,
         {{down, ModifierKey::leftCommand}, {down}, {up, ModifierKey::leftCommand}, {up}, {down}, {up}},
         {u"down"_s, u"up"_s}},
        {"leftOptionAroundRightOptionIsAChord", MacTalkShortcutKey::rightOption,
         {{down, ModifierKey::leftOption}, {down}, {up}, {up, ModifierKey::leftOption}}, {}},
        {"rightControlWhileHeldCancels", MacTalkShortcutKey::rightOption,
         {{down}, {down, ModifierKey::rightControl}, {up}, {up, ModifierKey::rightControl}}, {u"down"_s, u"cancel"_s}},
        {"letterWhileHeldCancels", MacTalkShortcutKey::rightOption, {{down}, {typeKey}, {up}}, {u"down"_s, u"cancel"_s}},
        {"letterBeforeThePressIsNoChord", MacTalkShortcutKey::rightOption, {{typeKey}, {down}, {up}},
         {u"down"_s, u"up"_s}},
        {"chordWithoutCancelCallbackReportsARelease", MacTalkShortcutKey::rightOption, {{down}, {typeKey}, {up}},
         {u"down"_s, u"up"_s}, false},
        {"lostReleaseIsCaughtByTheWatchdog", MacTalkShortcutKey::rightOption,
         {{down}, {loseRelease}, {watchdogTick}, {watchdogTick}, {down}, {up}},
         {u"down"_s, u"up"_s, u"down"_s, u"up"_s}},
        {"rightCommandTap", MacTalkShortcutKey::rightCommand, {{down, rightCommand}, {up, rightCommand}},
         {u"down"_s, u"up"_s}},
        {"rightOptionWhileRightCommandHeldCancels", MacTalkShortcutKey::rightCommand,
         {{down, rightCommand}, {down, rightOption}, {up, rightOption}, {up, rightCommand}},
         {u"down"_s, u"cancel"_s}},
        {"rightOptionAloneIsNotRightCommand", MacTalkShortcutKey::rightCommand, {{down}, {up}}, {}},
        {"unregisterWhileHeldReportsOneRelease", MacTalkShortcutKey::rightOption, {{down}, {unregister}, {up}, {down}},
         {u"down"_s, u"up"_s}},
        {"unregisterWhileSuppressedReportsNothing", MacTalkShortcutKey::rightOption, {{down}, {typeKey}, {unregister}},
         {u"down"_s, u"cancel"_s}},
        {"escapeWhileHeldEndsThePressWithoutARelease", MacTalkShortcutKey::rightOption,
         {{down}, {watchdogTick}, {typeEscape}, {watchdogTick}, {up}, {down}, {up}},
         {u"down"_s, u"escape"_s, u"down"_s, u"up"_s}},
        {"escapeWhileRightCommandHeld", MacTalkShortcutKey::rightCommand,
         {{down, rightCommand}, {typeEscape}, {typeEscape}, {up, rightCommand}}, {u"down"_s, u"escape"_s}},
        {"escapeBeforeThePressIsNothing", MacTalkShortcutKey::rightOption, {{typeEscape}, {down}, {up}},
         {u"down"_s, u"up"_s}},
        {"escapeAfterAChordIsNothing", MacTalkShortcutKey::rightOption, {{down}, {typeKey}, {typeEscape}, {up}},
         {u"down"_s, u"cancel"_s}},
        {"escapeWithoutCallbacksIsAChord", MacTalkShortcutKey::rightOption, {{down}, {typeEscape}, {up}},
         {u"down"_s, u"up"_s}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new key, so a press left open or suppressed by one row cannot reach the
        // next.
        MonitoredKey key(c.shortcutKey, c.chordCallback);
        ASSERT_EQ(key.key->installMonitors(), 0);
        for (const Step& step : c.steps) {
            switch (step.act) {
            case down: key.monitor->press(step.key); break;
            case up: key.monitor->release(step.key); break;
            case typeKey: key.monitor->typeKey(); break;
            case typeEscape: key.monitor->typeEscape(); break;
            // The key comes up without the monitor telling anyone, which leaves it to a later tick
            // to notice.
            case loseRelease: key.monitor->loseRelease(step.key); break;
            // Called directly, so that the rows need not wait for the watchdog's interval to pass.
            case watchdogTick: key.key->watchdogTick(); break;
            case unregister: key.key->unregister(); break;
            }
        }
        // Compared once after the last step: the order of the reports is checked, but not which
        // step made each one.
        EXPECT_EQ(key.reports, c.reports);
    }
}

TEST(MacHotKeyTest, escapeWhileTheGrabbedChordIsHeldEndsThePressWithoutARelease)
{
    QStringList reports;
    // Built by hand because MonitoredKey supplies a monitor and EscapeKey a different handler,
    // while this test needs the talk shortcut's callbacks on a grabber.
    MacHotKey::Settings settings = talkShortcutSettings(MacTalkShortcutKey::controlOptionSpace, reports);
    auto owned = std::make_unique<FakeHotKeyGrabber>();
    FakeHotKeyGrabber* grabber = owned.get();
    settings.grabber = std::move(owned);
    MacHotKey key(std::move(settings));
    ASSERT_EQ(key.registerHotKey(), 0);
    grabber->pressEscape();  // not held: nothing
    // From here on: the press gives "down", the first Escape "escape", the repeated Escape and the
    // release nothing, and the tap "down" and "up", four reports in all.
    Q_EMIT grabber->activated(true);
    grabber->pressEscape();
    grabber->pressEscape();  // Escape repeating
    Q_EMIT grabber->activated(false);
    grabber->tap();
    EXPECT_EQ(reports, (QStringList{u"down"_s, u"escape"_s, u"down"_s, u"up"_s}));

    key.unregister();
    // The hot key still exists and still holds the grabber, so the silence comes from
    // unregistering and not from destruction.
    Q_EMIT grabber->activated(true);
    grabber->pressEscape();
    EXPECT_EQ(reports.size(), 4) << "an unregistered grab reports nothing";
}

TEST(MacHotKeyTest, theWatchdogRunsOnlyWhileAMonitoredKeyIsDown)
{
    MonitoredKey key(MacTalkShortcutKey::rightOption);
    ASSERT_EQ(key.key->installMonitors(), 0);
    EXPECT_FALSE(key.key->watchdogRunning());
    key.monitor->press(ModifierKey::rightOption);
    EXPECT_TRUE(key.key->watchdogRunning());
    // The key is still physically down, but its press is over. The watchdog stops, and
    // suppressedUntilRelease keeps the rest of the hold silent until the release clears it.
    key.monitor->typeKey();
    EXPECT_FALSE(key.key->watchdogRunning()) << "a chord ends the press";
    EXPECT_TRUE(key.key->suppressedUntilRelease());
    key.monitor->release(ModifierKey::rightOption);
    EXPECT_FALSE(key.key->suppressedUntilRelease());

    // The second round ends by an ordinary release instead of a chord, as the watchdog has to stop
    // on both ways out.
    key.monitor->press(ModifierKey::rightOption);
    key.monitor->release(ModifierKey::rightOption);
    EXPECT_FALSE(key.key->watchdogRunning());
}

TEST(MacHotKeyTest, installingMonitorsStartsTheKeyboardOnceAndRefusesWhatItCannotFollow)
{
    MonitoredKey rightOption(MacTalkShortcutKey::rightOption);
    ASSERT_EQ(rightOption.key->installMonitors(), 0);
    EXPECT_EQ(rightOption.key->installMonitors(), 0);
    EXPECT_EQ(rightOption.monitor->starts, 1) << "a second installation starts nothing more";
    EXPECT_TRUE(rightOption.key->monitorsActive());

    MonitoredKey refused(MacTalkShortcutKey::rightCommand);
    // Set before installMonitors, which is when the fake is asked to start.
    refused.monitor->refuses = true;
    EXPECT_EQ(refused.key->installMonitors(), MacHotKey::UnavailableStatus);
    EXPECT_FALSE(refused.key->monitorsActive());
    // Set by hand so that the fake behaves as if it had started; the silence that follows is then
    // the hot key's doing.
    refused.monitor->running = true;
    refused.monitor->press(ModifierKey::rightCommand);
    EXPECT_TRUE(refused.reports.isEmpty()) << "a refused monitor's reports reach nobody";

    // Seen only in the application's own windows: the key works while it is in front, and every
    // installation says so.
    MonitoredKey inFront(MacTalkShortcutKey::rightOption);
    // The monitor does start in this case, so NoListenAccessStatus is a limited success: asking
    // again gives the same answer without a second start, and the key reports as usual.
    inFront.monitor->otherApplications = false;
    EXPECT_EQ(inFront.key->installMonitors(), MacHotKey::NoListenAccessStatus);
    EXPECT_EQ(inFront.key->installMonitors(), MacHotKey::NoListenAccessStatus);
    EXPECT_EQ(inFront.monitor->starts, 1);
    inFront.monitor->press(ModifierKey::rightOption);
    inFront.monitor->release(ModifierKey::rightOption);
    EXPECT_EQ(inFront.reports, (QStringList{u"down"_s, u"up"_s}));

    // Fn/Globe never reaches the desktop; the chord is no modifier key.
    for (const MacTalkShortcutKey shortcutKey : {MacTalkShortcutKey::fnGlobe, MacTalkShortcutKey::controlOptionSpace}) {
        MonitoredKey unavailable(shortcutKey);
        EXPECT_EQ(unavailable.key->installMonitors(), MacHotKey::UnavailableStatus);
        // Zero starts shows that the shortcut is turned down before the monitor is touched.
        EXPECT_EQ(unavailable.monitor->starts, 0);
    }
}

TEST(MacHotKeyTest, goingAwayWhileAMonitoredKeyIsHeldReportsNothing)
{
    MonitoredKey key(MacTalkShortcutKey::rightOption);
    ASSERT_EQ(key.key->installMonitors(), 0);
    key.monitor->press(ModifierKey::rightOption);
    // Resets the hot key alone. The list of reports belongs to the surrounding struct, so it can
    // still be read to see that no "up" was added.
    key.key.reset();
    EXPECT_EQ(key.reports, QStringList{u"down"_s});
}

TEST(MacHotKeyTest, theEscapeKeyIgnoresModifierAndKeyReports)
{
    EscapeKey escape;
    ASSERT_EQ(escape.key->registerHotKey(), 0);
    // The handlers of the followed-key path are called directly on a grabbed key. None of them may
    // change its state: a modifier, a typed key or an Escape must not cancel the press, and the
    // empty set of modifiers must not end it.
    escape.key->handleFlags(ModifierKey::rightOption);
    Q_EMIT escape.grabber->activated(true);
    escape.key->handleKeyDown();
    escape.key->handleEscapeDown();
    escape.grabber->pressEscape();
    escape.key->handleFlags({});
    EXPECT_EQ(escape.reports, QList<bool>{true}) << "only the grab reports";
    EXPECT_TRUE(escape.key->isDown());
    // This key was given no monitor, so it cannot be followed even while its grab works.
    EXPECT_EQ(escape.key->installMonitors(), MacHotKey::UnavailableStatus);
}
