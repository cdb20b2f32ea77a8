/*
 * Checks how the talk shortcut is read from the defaults, registered with the desktop and turned
 * into presses, releases and cancels. Attaching a controller makes one hot key for the stored
 * choice; changing the key or the switch registers again and publishes the reason when that fails.
 * Fakes stand in for the two ways to hear a key: a grabber for the Control–Option–Space chord and
 * a monitor for single modifier keys. A controller needs its hooks installed before it is
 * attached, since attaching already registers.
 */
#include "talk/MacPushToTalk.h"

#include "platform/UserDefaults.h"
#include "support/FakeHotKeyGrabber.h"
#include "support/FakeModifierKeyMonitor.h"
#include "support/MacPushToTalkTestPeer.h"
#include "talk/MacHotKey.h"
#include "talk/TalkControllerFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Phase = MacPushToTalk::Phase;

class MacPushToTalkShortcutTest : public TalkControllerFixture {};

// Starts with the full stop because it follows the status in brackets, as in "Right Command is
// unavailable (-1). Check for".
const QString conflictAdvice = u". Check for a conflicting shortcut, or use the talk button."_s;

TEST_F(MacPushToTalkShortcutTest, attachMakesTheHotKeyOfTheStoredShortcutOnce)
{
    struct Case {
        const char* name;
        // Empty removes the entry, which must give the same key as the default. The unknown case
        // differs from a valid value only by its capital R: values match exactly, and anything
        // unrecognised falls back to rightOption.
        std::optional<QString> stored;
        MacTalkShortcutKey key;
        // True for the chord alone; the single modifier keys don't go through hot key
        // registration.
        bool hotKeyRegistration;
    };
    const Case cases[] = {
        {"absent", std::nullopt, MacTalkShortcutKey::rightOption, false},
        {"fnGlobe", u"fnGlobe"_s, MacTalkShortcutKey::fnGlobe, false},
        {"rightCommand", u"rightCommand"_s, MacTalkShortcutKey::rightCommand, false},
        {"chord", u"controlOptionSpace"_s, MacTalkShortcutKey::controlOptionSpace, true},
        {"unknown", u"RightOption"_s, MacTalkShortcutKey::rightOption, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            defaults.setString(MacPushToTalk::ShortcutKeyKey, *c.stored);
        else
            defaults.remove(MacPushToTalk::ShortcutKeyKey);
        MacPushToTalk controller(defaults, clock, clock);
        EXPECT_EQ(controller.shortcutKey(), c.key);
        EXPECT_EQ(controller.hotKey(), nullptr) << "construction registers nothing";
        bool opened = false;
        // The hub provider returns null, so making the hot key does not depend on being paired.
        controller.attach([] { return std::shared_ptr<MacTalkHub>(); }, [&opened] { opened = true; });
        MacHotKey* made = controller.hotKey();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->shortcutKey(), c.key);
        EXPECT_EQ(made->usesHotKeyRegistration(), c.hotKeyRegistration);
        // Identifier, key code and modifiers are the same in every case, including those whose key
        // does not use registration.
        EXPECT_EQ(made->identifier(), 1u);
        EXPECT_EQ(made->keyCode(), MacHotKey::SpaceKeyCode);
        EXPECT_EQ(made->modifiers(), 0x1800u);
        EXPECT_FALSE(made->escape());
        MacPushToTalkTestPeer::openFromShortcut(controller);
        EXPECT_TRUE(opened);
        // Comparing the pointer shows that the first object survives, so attaching again can't
        // leave two registrations for one key.
        controller.attach([] { return std::shared_ptr<MacTalkHub>(); }, [] {});
        EXPECT_EQ(controller.hotKey(), made) << "a second attach keeps the hot key";
    }
}

TEST_F(MacPushToTalkShortcutTest, attachRegistersTheStoredShortcutOnTheDesktopAndPublishesWhyItCannot)
{
    struct Case {
        const char* name;
        MacTalkShortcutKey key;
        bool enabled;
        // Passed to both fakes, so a case need not say which of them its key uses.
        bool desktopRefuses;
        std::optional<QString> error;
        bool registered;
    };
    // A refused modifier key reports -1 and a refused chord -9878. The fnGlobe row fails although
    // the desktop refuses nothing, because that key is turned down earlier. A switched-off
    // shortcut is neither registered nor reported as an error.
    const Case cases[] = {
        {"rightOptionFollowed", MacTalkShortcutKey::rightOption, true, false, std::nullopt, true},
        {"rightCommandNotFollowed", MacTalkShortcutKey::rightCommand, true, true,
         u"Right Command is unavailable (-1)"_s + conflictAdvice, false},
        {"fnGlobeNeverReachesTheDesktop", MacTalkShortcutKey::fnGlobe, true, false, u"Fn is unavailable (-1)"_s + conflictAdvice,
         false},
        {"chordGrabbed", MacTalkShortcutKey::controlOptionSpace, true, false, std::nullopt, true},
        {"chordHeldElsewhere", MacTalkShortcutKey::controlOptionSpace, true, true,
         u"Control\u2013Option\u2013Space is unavailable (-9878)"_s + conflictAdvice, false},
        {"switchedOff", MacTalkShortcutKey::rightOption, false, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setString(MacPushToTalk::ShortcutKeyKey, rawValue(c.key));
        defaults.setBool(MacPushToTalk::ShortcutEnabledKey, c.enabled);
        MacPushToTalk controller(defaults, clock, clock);
        // Borrowed pointers: the controller receives the owning unique_ptr, so these are good only
        // while it keeps the fakes.
        FakeHotKeyGrabber* grabber = nullptr;
        FakeModifierKeyMonitor* monitor = nullptr;
        MacTalkHooks hooks;
        hooks.makeHotKeyGrabber = [&] {
            auto made = std::make_unique<FakeHotKeyGrabber>();
            made->refuses = c.desktopRefuses;
            grabber = made.get();
            return made;
        };
        hooks.makeModifierKeyMonitor = [&] {
            auto made = std::make_unique<FakeModifierKeyMonitor>();
            made->refuses = c.desktopRefuses;
            monitor = made.get();
            return made;
        };
        controller.install(std::move(hooks));
        controller.attach([] { return std::shared_ptr<MacTalkHub>(); }, [] {});
        // Both factories must have run, whichever key is stored and even with the shortcut
        // switched off; the checks below read both fakes.
        ASSERT_TRUE(grabber && monitor);
        EXPECT_EQ(controller.shortcutError(), c.error);
        // The chord sets the first half and a modifier key the second, so together they cover each
        // key.
        EXPECT_EQ(grabber->grabbed() || monitor->running, c.registered);
    }
}

TEST_F(MacPushToTalkShortcutTest, theKeyAndTheSwitchAreStoredAndRegisteredAgain)
{
    // No key grab or keyboard monitor is given here, so every registration is refused.
    const QString unavailable = u"is unavailable (%1)"_s.arg(MacHotKey::UnavailableStatus) + conflictAdvice;
    EXPECT_EQ(talk.shortcutError(), u"Right Option "_s + unavailable);

    QSignalSpy errors(&talk, &MacPushToTalk::shortcutErrorChanged);
    // Changing the key stores it, drops the old error and registers at once, with no second
    // attach.
    talk.setShortcutKey(MacTalkShortcutKey::controlOptionSpace);
    EXPECT_EQ(defaults.stringValue(MacPushToTalk::ShortcutKeyKey).valueOr(QString()), u"controlOptionSpace"_s);
    ASSERT_NE(talk.hotKey(), nullptr);
    EXPECT_EQ(talk.hotKey()->shortcutKey(), MacTalkShortcutKey::controlOptionSpace);
    EXPECT_EQ(talk.shortcutError(), u"Control\u2013Option\u2013Space "_s + unavailable);
    EXPECT_EQ(errors.count(), 2) << "cleared, then the new key's";

    talk.setShortcutKey(MacTalkShortcutKey::rightOption);
    EXPECT_FALSE(defaults.contains(MacPushToTalk::ShortcutKeyKey)) << "the default key is stored by removing it";
    // A new controller on the same defaults shows that the missing entry reads back as the default
    // key.
    EXPECT_EQ(MacPushToTalk(defaults, clock, clock).shortcutKey(), MacTalkShortcutKey::rightOption);

    talk.setShortcutEnabled(false);
    EXPECT_FALSE(talk.shortcutEnabled());
    // The fallback is true, so a missing entry would fail here: the switch has to be stored as
    // false.
    EXPECT_EQ(defaults.boolValue(MacPushToTalk::ShortcutEnabledKey).valueOr(true), false);
    EXPECT_EQ(talk.shortcutError(), std::nullopt);
    // The key still changes while the shortcut is off. Switching on again below registers this
    // key, so the error then names Fn and not Right Option.
    talk.setShortcutKey(MacTalkShortcutKey::fnGlobe);
    EXPECT_EQ(talk.shortcutError(), std::nullopt) << "a switched-off shortcut is not registered";
    EXPECT_FALSE(MacPushToTalk(defaults, clock, clock).shortcutEnabled());

    talk.setShortcutEnabled(true);
    EXPECT_EQ(talk.shortcutError(), u"Fn "_s + unavailable);
}

TEST_F(MacPushToTalkShortcutTest, theShortcutPressesAndReleasesTalk)
{
    talk.handleShortcut(true);
    EXPECT_EQ(panelOpened, 1) << "the panel comes forward";
    EXPECT_EQ(talk.phase(), Phase::opening);
    EXPECT_TRUE(talk.startedFromShortcut());
    // The test starts the recording itself; the press alone only reaches Phase::opening.
    talk.beginRecording();
    advance(0.7);
    talk.handleShortcut(false);
    EXPECT_EQ(talk.phase(), Phase::thinking) << "held past the hold threshold";

    talk.cancel();
    // Leaves time since the last press, so that the locked screen is what refuses the next one.
    advance(1);
    unlocked = false;
    talk.handleShortcut(true);
    EXPECT_EQ(panelOpened, 1) << "a locked screen refuses before the panel comes";
}

TEST_F(MacPushToTalkShortcutTest, aChordEarlyInAShortcutCaptureCancelsIt)
{
    struct Case {
        const char* name;
        bool fromShortcut;
        bool recording;
        double heldFor;
        Phase phase;
    };
    // Recorded for 0.5 seconds, a shortcut capture is dropped; at 0.6 it is finished and goes to
    // thinking, so the limit lies between the two. A capture started by the button ignores the
    // chord even at 0.5.
    const Case cases[] = {
        {"whileOpening", true, false, 0, Phase::idle},
        {"earlyInTheRecording", true, true, 0.5, Phase::idle},
        {"pastTheHoldThreshold", true, true, 0.6, Phase::thinking},
        {"startedByTheButton", false, true, 0.5, Phase::recording},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        advance(1);
        talk.press(c.fromShortcut ? MacTalkInput::shortcut : MacTalkInput::primary, false);
        if (c.recording)
            talk.beginRecording();
        advance(c.heldFor);
        // Another key pressed along with the modifier means that the user wanted an ordinary key
        // combination. The capture ends without a notice, as nothing went wrong.
        talk.shortcutChordCancelled();
        EXPECT_EQ(talk.phase(), c.phase);
        EXPECT_EQ(talk.notice(), QString());
    }
}

TEST_F(MacPushToTalkShortcutTest, escapeWhileAnyTalkKeyIsHeldCancelsHoweverLongItHasRecorded)
{
    struct Case {
        const char* name;
        MacTalkShortcutKey key;
        // Most of these lie beyond the 0.6 seconds at which a chord would finish the recording.
        // Escape has to cancel regardless.
        double heldFor;
        // The panel in front gets the same Escape before the shortcut reports it.
        bool panelFirst = false;
    };
    const Case cases[] = {
        {"rightOptionEarly", MacTalkShortcutKey::rightOption, 0.3},
        {"rightOptionPastTheHoldThreshold", MacTalkShortcutKey::rightOption, 1.0},
        {"rightCommand", MacTalkShortcutKey::rightCommand, 1.9},
        {"chord", MacTalkShortcutKey::controlOptionSpace, 1.0},
        {"thePanelInFrontFirst", MacTalkShortcutKey::rightOption, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setString(MacPushToTalk::ShortcutKeyKey, rawValue(c.key));
        MacPushToTalk controller(defaults, clock, clock);
        FakeHotKeyGrabber* grabber = nullptr;
        FakeModifierKeyMonitor* monitor = nullptr;
        // Starts from the fixture's hooks, so recording works, and replaces only the two key
        // sources with fakes that accept.
        MacTalkHooks hooks = fakeHooks();
        hooks.makeHotKeyGrabber = [&] {
            auto made = std::make_unique<FakeHotKeyGrabber>();
            grabber = made.get();
            return made;
        };
        hooks.makeModifierKeyMonitor = [&] {
            auto made = std::make_unique<FakeModifierKeyMonitor>();
            monitor = made.get();
            return made;
        };
        controller.install(std::move(hooks));
        controller.attach([this] { return hub; }, [] {});
        ASSERT_EQ(controller.shortcutError(), std::nullopt);
        // Used by the two monitor branches below; for the chord the value is not read.
        const ModifierKey modifier =
            c.key == MacTalkShortcutKey::rightCommand ? ModifierKey::rightCommand : ModifierKey::rightOption;
        const bool chord = c.key == MacTalkShortcutKey::controlOptionSpace;
        // Sends the key along the path it really takes: the grabber's signal for the chord, the
        // monitor for a modifier key.
        const auto keyDown = [&](bool down) {
            if (chord)
                Q_EMIT grabber->activated(down);
            else if (down)
                monitor->press(modifier);
            else
                monitor->release(modifier);
        };
        EXPECT_FALSE(controller.escapeWithShortcutHeld()) << "the panel's own Escape while the key is up";
        // The call list is shared by all cases, and the counts at the end must cover this one
        // alone.
        recording->calls.clear();
        keyDown(true);
        ASSERT_EQ(controller.phase(), Phase::opening);
        controller.beginRecording();
        ASSERT_EQ(controller.phase(), Phase::recording);
        advance(c.heldFor);
        if (c.panelFirst) {
            // The panel only learns that the key is held and leaves Escape alone. The call must
            // not use up the Escape, which the shortcut reports next and which does the
            // cancelling.
            EXPECT_TRUE(controller.escapeWithShortcutHeld());
        }
        if (chord)
            grabber->pressEscape();
        else
            monitor->typeEscape();
        EXPECT_EQ(controller.phase(), Phase::idle);
        if (!chord) {
            EXPECT_TRUE(controller.escapeWithShortcutHeld()) << "still held after its Escape: the panel does nothing";
        }
        EXPECT_EQ(recording->calls.last(), u"cancel"_s) << "the recording is dropped, not finished";
        // Letting go would normally finish a recording this long. After the cancel it must neither
        // stop nor cancel a second time.
        keyDown(false);
        EXPECT_EQ(controller.phase(), Phase::idle) << "the key's release finishes nothing";
        EXPECT_EQ(recording->calls.count(u"cancel"_s), 1);
        EXPECT_EQ(recording->calls.count(u"stop"_s), 0);
    }
}

}  // namespace
