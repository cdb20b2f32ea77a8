/*
 * Checks when the Escape hot key is held for a panel without the focus, and what a press of it
 * does. A situation is built by passivePanel(), varied by with(), and handed to sync(), which
 * registers or unregisters through hooks that Recorder counts. escapeAction() then judges a press
 * by the situation it is given at that moment, but acts only while the key is registered.
 */
#include "shell/MacShortcutEscape.h"

#include "support/HookChange.h"

#include <gtest/gtest.h>

namespace {

using Action = MacShortcutEscape::EscapeAction;

// A panel shown without the focus on an unlocked screen; cases change what they are about.
MacEscapeSituation passivePanel(MacTalkPhase phase, bool startedFromShortcut, bool counting = false)
{
    // The fields set here are the ones that let Escape be wanted; panelKey keeps its default, so
    // the panel is passive until a case sets it.
    MacEscapeSituation s;
    s.phase = phase;
    s.startedFromShortcut = startedFromShortcut;
    s.counting = counting;
    s.panelExists = true;
    s.panelVisible = true;
    s.panelUnobstructed = true;
    s.screenKnownUnlocked = true;
    return s;
}

// The hooks capture this Recorder's address, so it has to stay where it was constructed. They read
// registers at call time, which lets a test refuse registration after construction.
struct Recorder {
    Recorder()
    {
        changeHooks(escape, [&](auto& hooks) {
            hooks.registerHotKey = [this] {
                ++registrations;
                return registers;
            };
            hooks.unregister = [this] { ++unregistrations; };
        });
    }

    MacShortcutEscape escape;
    bool registers = true;
    int registrations = 0;
    int unregistrations = 0;
};

// Works on its own copy, so a shared base such as recording stays unchanged between cases. The
// lambdas passed in capture nothing, which is what lets them convert to a plain function pointer.
MacEscapeSituation with(MacEscapeSituation s, void (*change)(MacEscapeSituation&))
{
    change(s);
    return s;
}

}  // namespace

TEST(MacShortcutEscape, registersOnlyWhileAPassivePanelNeedsEscape)
{
    struct Case {
        const char* name;
        MacEscapeSituation situation;
        bool active;
    };
    // A talk started from the shortcut needs Escape while opening, recording or thinking; a review
    // needs it only while counting down, whoever started it. A panel that has the focus, is hidden
    // or sits on a locked screen rules it out, and so does covering a panel whose review is
    // counting.
    const Case cases[] = {
        {"shortcutRecording", passivePanel(MacTalkPhase::recording, true), true},
        {"shortcutOpening", passivePanel(MacTalkPhase::opening, true), true},
        {"shortcutThinking", passivePanel(MacTalkPhase::thinking, true), true},
        {"shortcutReviewCounting", passivePanel(MacTalkPhase::choose, true, true), true},
        {"shortcutReviewPaused", passivePanel(MacTalkPhase::choose, true, false), false},
        {"shortcutIdle", passivePanel(MacTalkPhase::idle, true), false},
        {"panelReviewCounting", passivePanel(MacTalkPhase::choose, false, true), true},
        {"panelReviewCountingButCovered",
         with(passivePanel(MacTalkPhase::choose, false, true), [](auto& s) { s.panelUnobstructed = false; }), false},
        {"panelRecording", passivePanel(MacTalkPhase::recording, false), false},
        {"panelIsKey", with(passivePanel(MacTalkPhase::recording, true), [](auto& s) { s.panelKey = true; }), false},
        {"panelHidden", with(passivePanel(MacTalkPhase::recording, true), [](auto& s) { s.panelVisible = false; }),
         false},
        {"screenLocked",
         with(passivePanel(MacTalkPhase::recording, true), [](auto& s) { s.screenKnownUnlocked = false; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        // The result tells of a refused registration, not of activity, so it is false in the
        // active cases too.
        EXPECT_FALSE(r.escape.sync(c.situation));
        EXPECT_EQ(r.escape.active(), c.active);
        EXPECT_EQ(r.registrations, c.active ? 1 : 0);
    }
}

TEST(MacShortcutEscape, registersOnceAndUnregistersWhenNoLongerWanted)
{
    Recorder r;
    const MacEscapeSituation recording = passivePanel(MacTalkPhase::recording, true);
    r.escape.sync(recording);
    // A second sync with the same situation finds the key already held, so the count stays at 1.
    r.escape.sync(recording);
    EXPECT_EQ(r.registrations, 1);

    r.escape.sync(with(recording, [](auto& s) { s.panelKey = true; }));
    EXPECT_FALSE(r.escape.active());
    EXPECT_EQ(r.unregistrations, 1);
    r.escape.release();
    EXPECT_EQ(r.unregistrations, 1) << "releasing what is not registered unregisters nothing";
}

TEST(MacShortcutEscape, aRefusedRegistrationDuringAShortcutCaptureMakesEscapeUnavailable)
{
    Recorder r;
    r.registers = false;
    const MacEscapeSituation recording = passivePanel(MacTalkPhase::recording, true);
    // True needs both a refused registration and a shortcut capture that wants the key. The review
    // and the locked screen further down return false although the hook would still refuse.
    EXPECT_TRUE(r.escape.sync(recording));
    EXPECT_FALSE(r.escape.active());
    EXPECT_TRUE(r.escape.escapeUnavailable(recording));
    EXPECT_FALSE(r.escape.escapeUnavailable(with(recording, [](auto& s) { s.panelKey = true; })))
        << "the focused panel has Escape again";
    EXPECT_FALSE(r.escape.sync(passivePanel(MacTalkPhase::choose, true, true))) << "a review is not a capture";
    EXPECT_FALSE(r.escape.sync(with(recording, [](auto& s) { s.screenKnownUnlocked = false; })));
}

TEST(MacShortcutEscape, onlyAPressActsAndAReviewThatCannotCountDownPauses)
{
    struct Case {
        const char* name;
        bool pressed;
        MacEscapeSituation situation;
        Action action;
    };
    const MacEscapeSituation recording = passivePanel(MacTalkPhase::recording, true);
    const Case cases[] = {
        {"pressWhileRecording", true, recording, Action::cancel},
        {"release", false, recording, Action::none},
        {"pressOnALockedScreen", true, with(recording, [](auto& s) { s.screenKnownUnlocked = false; }), Action::none},
        {"reviewCounting", true, passivePanel(MacTalkPhase::choose, false, true), Action::cancel},
        {"reviewNotCounting", true, passivePanel(MacTalkPhase::choose, false, false), Action::pauseAutoSend},
        {"reviewCovered", true,
         with(passivePanel(MacTalkPhase::choose, false, true), [](auto& s) { s.panelUnobstructed = false; }),
         Action::pauseAutoSend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        // Registers with the recording situation in all cases, then presses with the case's own.
        // This covers a panel that changed after the last sync: a review that is covered or not
        // counting gets a pause instead of a cancel.
        r.escape.sync(recording);
        ASSERT_TRUE(r.escape.active());
        EXPECT_EQ(r.escape.escapeAction(c.pressed, c.situation), c.action);
    }
    // Never synced, so the same press that cancels above does nothing here.
    Recorder idle;
    EXPECT_EQ(idle.escape.escapeAction(true, recording), Action::none) << "nothing acts while not registered";
}
