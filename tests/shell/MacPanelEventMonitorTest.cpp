/*
 * Sends made-up key and mouse events to a shown panel window and checks which ones the monitor
 * swallows and which side effects follow. Hooks given to the monitor write their names into
 * harness.calls, so a test can check both what ran and in which order. A second filter, on the
 * window itself, counts the events that still arrive, and a helper calls an event swallowed when
 * that count stays put. Flags in the fixture decide what some of the hooks answer. The
 * outside-click test sends no event and calls handleOutsideClick directly.
 */
#include "shell/MacPanelEventMonitor.h"

#include "PanelStateHarness.h"
#include "design/MacAppearancePreferences.h"
#include "platform/UserDefaults.h"
#include "shell/CorvanePanel.h"
#include "shell/MacPanelPointerDispatch.h"
#include "support/HookChange.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Counts what the application filter let through to the panel's window.
class ThroughCounter final : public QObject {
public:
    // The counts only grow, so the helpers compare the value before and after an event instead of
    // expecting a fixed number.
    int keys = 0;
    int presses = 0;
    int releases = 0;

protected:
    // Qt runs filters on the application before those on the receiving object, so an event
    // swallowed there never gets here. Returning false lets the window handle the event as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        keys += event->type() == QEvent::KeyPress;
        presses += event->type() == QEvent::MouseButtonPress;
        releases += event->type() == QEvent::MouseButtonRelease;
        return false;
    }
};

// The monitors over a real panel window on the offscreen platform.
class MacPanelEventMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.setGeometry(100, 100, 320, 240);
        panel.show();
        // The window handle used next exists only once the widget has a native window, so showing
        // the panel has to come first. A failed ASSERT here also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.windowHandle()->installEventFilter(&through);
        // The hooks capture this and read the flags when called, so a test can change a flag after
        // SetUp and the next event sees the new value.
        changeHooks(monitor, [&](auto& hooks) {
            hooks.panel = [this] { return &panel; };
            hooks.clickThroughAllowed = [this] { return clickThroughAllowed; };
            hooks.panelIgnoresPointerAt = [this](QPoint) { return ignoresPointer; };
            hooks.pauseAutoSend = [this] { harness.calls.append(u"pauseAutoSend"_s); };
            hooks.releaseShortcutEscape = [this] { harness.calls.append(u"releaseShortcutEscape"_s); };
            // The answer tells the monitor whether there was a voice to cancel. True uses up the
            // Escape, false lets it go on to page navigation.
            hooks.cancelSelectedThreadVoice = [this] {
                harness.calls.append(u"cancelSelectedThreadVoice"_s);
                return threadHasVoice;
            };
            // True claims the Escape for the talk shortcut, and then cancelSelectedThreadVoice is
            // not asked.
            hooks.escapeTalkShortcut = [this] {
                harness.calls.append(u"escapeTalkShortcut"_s);
                return talkShortcutHeld;
            };
            hooks.canNavigateFromMenu = [] { return true; };
            // Clears the passive state as a real activation would. Without this the second click
            // of a test would count as an activating click again.
            hooks.activatePanel = [this] {
                harness.calls.append(u"activatePanel"_s);
                panel.setPassive(false);
            };
        });
        monitor.installFilter();
    }

    // The application takes the modifiers of the last key the panel passed on as those held: a
    // Ctrl left held would turn the next test's tray click into a menu click.
    void TearDown() override { key(Qt::Key_Shift); }

    // True when the monitor swallowed the key.
    bool key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        const int before = through.keys;
        QKeyEvent event(QEvent::KeyPress, code, modifiers, QString(), autoRepeat);
        // sendEvent delivers before it returns, so the count can be compared straight away without
        // running the event loop.
        QCoreApplication::sendEvent(panel.windowHandle(), &event);
        return through.keys == before;
    }

    // True when the monitor swallowed a press or release meant for the panel. For another window
    // the result is false whatever happened, since the counter watches the panel's window alone.
    bool mouse(QEvent::Type type, Qt::MouseButton button, QWindow* window = nullptr)
    {
        window = window ? window : panel.windowHandle();
        int& count = type == QEvent::MouseButtonPress ? through.presses : through.releases;
        const int before = count;
        const QPointF inside(10, 10);
        // Qt lists the buttons still down after the event, so a press includes its own button and
        // a release leaves it out.
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, inside, window->mapToGlobal(inside), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
        return window == panel.windowHandle() && count == before;
    }

    // The order of these members matters: defaults needs the folder's path, and monitor is built
    // from the harness state, appearance and dispatch. Destruction runs in reverse, so the monitor
    // goes before the objects it was given.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    MacAppearancePreferences appearance{defaults};
    PanelStateHarness harness;
    MacPanelPointerDispatch dispatch{harness.clock};
    CorvanePanel panel;
    ThroughCounter through;
    MacPanelEventMonitor monitor{harness.state, appearance, dispatch};
    bool clickThroughAllowed = false;
    bool ignoresPointer = false;
    bool threadHasVoice = false;
    bool talkShortcutHeld = false;
};

// One key press and what it should lead to. The two trailing flags default to false, so a row
// names them only when the key quits or opens the settings.
struct ShortcutCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool swallowed;
    int scaleAfter;  // from 110
    bool quits = false;
    bool opensSettings = false;
};

}  // namespace

TEST_F(MacPanelEventMonitorTest, ctrlShortcutsStandForTheCommandShortcuts)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrlKeypad = Qt::ControlModifier | Qt::KeypadModifier;
    // Qt reports the shifted character as the key, so on a US layout Ctrl+Shift+Comma arrives as
    // Key_Less and matches nothing, while Ctrl+Shift+Equal arrives as Key_Plus and does zoom in.
    // The keypad modifier is tolerated, but an added Shift, Alt or Meta stops Ctrl+Q. A zoom step
    // is 5, so from 110 plus gives 115 and minus gives 105, while Ctrl+0 gives 100.
    const ShortcutCase cases[] = {
        {"ctrlComma", Qt::Key_Comma, ctrl, true, 110, false, true},
        {"ctrlShiftCommaIsLess", Qt::Key_Less, ctrlShift, false, 110},
        {"ctrlQ", Qt::Key_Q, ctrl, true, 110, true},
        {"ctrlShiftQ", Qt::Key_Q, ctrlShift, false, 110},
        {"ctrlAltQ", Qt::Key_Q, ctrl | Qt::AltModifier, false, 110},
        {"ctrlMetaQ", Qt::Key_Q, ctrl | Qt::MetaModifier, false, 110},
        {"plainQ", Qt::Key_Q, Qt::NoModifier, false, 110},
        {"ctrl0", Qt::Key_0, ctrl, true, 100},
        {"ctrlKeypad0", Qt::Key_0, ctrlKeypad, true, 100},
        {"ctrlShift0IsParen", Qt::Key_ParenRight, ctrlShift, false, 110},
        {"ctrlEqual", Qt::Key_Equal, ctrl, true, 115},
        {"ctrlShiftEqualIsPlus", Qt::Key_Plus, ctrlShift, true, 115},
        {"ctrlKeypadPlus", Qt::Key_Plus, ctrlKeypad, true, 115},
        {"ctrlMinus", Qt::Key_Minus, ctrl, true, 105},
        {"ctrlKeypadMinus", Qt::Key_Minus, ctrlKeypad, true, 105},
        {"ctrlShiftMinusIsUnderscore", Qt::Key_Underscore, ctrlShift, false, 110},
        {"altMinus", Qt::Key_Minus, Qt::AltModifier, false, 110},
        {"ctrlTabWithoutSheet", Qt::Key_Tab, ctrl, false, 110},
    };
    for (const ShortcutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the same state, because earlier rows leave the settings page open
        // or the scale changed. Starting at 110 instead of 100 makes the reset by Ctrl+0 visible.
        appearance.setUIScalePercent(110);
        harness.state.reset(MacPanelPage::home);
        harness.calls.clear();
        EXPECT_EQ(key(c.key, c.modifiers), c.swallowed);
        EXPECT_EQ(appearance.uiScalePercent(), c.scaleAfter);
        EXPECT_EQ(harness.calls.contains(u"terminate"_s), c.quits);
        EXPECT_EQ(harness.state.page() == MacPanelPage::settings, c.opensSettings);
    }
}

TEST_F(MacPanelEventMonitorTest, escapeCancelsThreadVoiceBeforeGoingBack)
{
    harness.state.reset(MacPanelPage::home);
    // Opened on top of home, so that there is a page for Escape to go back to.
    harness.state.open(MacPanelPage::thread);
    threadHasVoice = true;
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(harness.state.page(), MacPanelPage::thread);
    EXPECT_TRUE(harness.calls.contains(u"cancelSelectedThreadVoice"_s));

    // With nothing left to cancel, the same key now navigates, and it is still swallowed.
    threadHasVoice = false;
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(harness.state.page(), MacPanelPage::home);
}

TEST_F(MacPanelEventMonitorTest, escapeWhileTheTalkShortcutIsHeldIsTheShortcutsAndGoesNowhereElse)
{
    harness.state.reset(MacPanelPage::home);
    harness.state.open(MacPanelPage::thread);
    // Set so that a cancel would succeed if the monitor got that far; the exact list of calls
    // below shows that it never asks.
    threadHasVoice = true;
    talkShortcutHeld = true;
    EXPECT_TRUE(key(Qt::Key_Escape, Qt::AltModifier));
    EXPECT_EQ(harness.calls, QStringList{u"escapeTalkShortcut"_s}) << "no thread voice is cancelled";
    EXPECT_EQ(harness.state.page(), MacPanelPage::thread) << "and the panel does not go back";
}

TEST_F(MacPanelEventMonitorTest, aSheetTakesTabReturnOnceAndEscape)
{
    harness.state.present({});
    ASSERT_TRUE(harness.state.sheet());
    // Two Tabs bring the focus back to where it began, so the Enter further down acts on the
    // button that had the focus at first.
    const auto focus = harness.state.sheetFocus();
    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_NE(harness.state.sheetFocus(), focus);
    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_EQ(harness.state.sheetFocus(), focus);

    // Held Return: the repeats are swallowed without acting again.
    EXPECT_TRUE(key(Qt::Key_Return, Qt::NoModifier, true));
    EXPECT_TRUE(harness.state.sheet()) << "a repeat activates nothing";
    // The keypad's Enter has its own key code, distinct from Key_Return, and must work the same
    // way.
    EXPECT_TRUE(key(Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_FALSE(harness.state.sheet()) << "the focused (safe) button dismissed the sheet";
}

TEST_F(MacPanelEventMonitorTest, aKeyInThePanelForgetsThePointerInDispatch)
{
    dispatch.dispatch(quintptr(panel.winId()), Qt::LeftButton, true);
    ASSERT_TRUE(dispatch.mouseDown());
    // Whether the key itself is swallowed does not matter here, only that it clears the press
    // recorded above.
    key(Qt::Key_A);
    EXPECT_FALSE(dispatch.mouseDown());
    EXPECT_FALSE(dispatch.dispatchingPointer());
}

TEST_F(MacPanelEventMonitorTest, theFirstClickOnAPassivePanelOnlyFocusesIt)
{
    panel.setPassive(true);
    EXPECT_TRUE(mouse(QEvent::MouseButtonPress, Qt::LeftButton));
    EXPECT_FALSE(panel.passive());
    EXPECT_TRUE(harness.state.focused());
    // List equality also checks the order: auto-send pauses first, then the panel is activated,
    // and the shortcut's Escape is released last.
    EXPECT_EQ(harness.calls,
              (QStringList{u"pauseAutoSend"_s, u"activatePanel"_s, u"releaseShortcutEscape"_s}));
    EXPECT_TRUE(mouse(QEvent::MouseButtonRelease, Qt::LeftButton)) << "the activating click's release";

    EXPECT_FALSE(mouse(QEvent::MouseButtonPress, Qt::LeftButton)) << "a second click presses";
    EXPECT_FALSE(mouse(QEvent::MouseButtonRelease, Qt::LeftButton));
}

TEST_F(MacPanelEventMonitorTest, onlyTheActivatingButtonsReleaseIsSwallowed)
{
    panel.setPassive(true);
    // Any button can activate, not just the left one. The monitor remembers which button it was
    // until that button's release, so the left release in between passes through and the right one
    // empties the set.
    EXPECT_TRUE(mouse(QEvent::MouseButtonPress, Qt::RightButton));
    EXPECT_FALSE(mouse(QEvent::MouseButtonRelease, Qt::LeftButton));
    EXPECT_TRUE(mouse(QEvent::MouseButtonRelease, Qt::RightButton));
    EXPECT_TRUE(monitor.activationButtons().isEmpty());
}

TEST_F(MacPanelEventMonitorTest, aPressOnAPanelThatClicksPassThroughLeavesTheFocus)
{
    clickThroughAllowed = true;
    EXPECT_FALSE(mouse(QEvent::MouseButtonPress, Qt::LeftButton));
    EXPECT_FALSE(harness.state.focused());
    // Auto-send pauses even for a press that leaves the focus alone, but neither activatePanel nor
    // releaseShortcutEscape runs.
    EXPECT_EQ(harness.calls, QStringList{u"pauseAutoSend"_s});
}

TEST_F(MacPanelEventMonitorTest, aReleaseInAnotherWindowEndsThePanelsDispatch)
{
    QWindow other;
    // Creates the native window without showing it, which is enough to receive a sent event.
    other.create();
    dispatch.dispatch(quintptr(panel.winId()), Qt::LeftButton, true);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, &other);
    EXPECT_FALSE(dispatch.dispatchingPointer());
    // Unlike a key in the panel, a release elsewhere ends the dispatch but keeps the record of the
    // button being down.
    EXPECT_TRUE(dispatch.mouseDown());
}

TEST_F(MacPanelEventMonitorTest, aClickElsewhereTakesTheFocusClosesThePickerAndClosesAnUnpinnedPanel)
{
    using Target = OutsideClickMonitor::Target;
    struct Case {
        const char* name;
        bool visible;
        bool pinned;
        bool heldOpen;
        QPoint position;
        Target target;
        bool ignoresPointer;
        bool keepsFocus;
        bool visibleAfter;
    };
    const QPoint inside = panel.frameGeometry().center();
    const QPoint outside = panel.frameGeometry().bottomRight() + QPoint(200, 200);
    // A click that counts as outside takes the focus. Closing the panel needs more: it must be
    // unpinned, not held open, and the click must not land on the shell. A click inside the frame
    // counts as outside when the panel ignores the pointer there, and a hidden panel reacts to no
    // click.
    const Case cases[] = {
        {"unpinnedOutside", true, false, false, outside, Target::elsewhere, false, false, false},
        {"pinnedOutside", true, true, false, outside, Target::elsewhere, false, false, true},
        {"unpinnedHeldOpen", true, false, true, outside, Target::elsewhere, false, false, true},
        {"unpinnedOnTheShellWhereTheStatusItemLives", true, false, false, outside, Target::shell, false, false, true},
        {"inside", true, false, false, inside, Target::elsewhere, false, true, true},
        {"insideButPassingClicksThrough", true, true, false, inside, Target::elsewhere, true, false, true},
        {"panelHidden", false, false, false, outside, Target::elsewhere, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every value is set again for each row, since the click of the row before may have closed
        // the panel or cleared the focus.
        harness.state.setVisible(c.visible);
        harness.state.setPin(c.pinned);
        harness.state.setPairingWork(c.heldOpen);
        harness.state.setFocused(true);
        harness.state.setSpeakerPickerOpen(true);
        harness.state.setSpeakersExpanded(true);
        ignoresPointer = c.ignoresPointer;
        monitor.handleOutsideClick(c.position, c.target);
        EXPECT_EQ(harness.state.focused(), c.keepsFocus);
        // The picker and the expanded speakers follow the focus, not the panel's visibility: a
        // pinned panel stays up but still closes both.
        EXPECT_EQ(harness.state.speakerPickerOpen(), c.keepsFocus);
        EXPECT_EQ(harness.state.speakersExpanded(), c.keepsFocus);
        EXPECT_EQ(harness.state.visible(), c.visibleAfter);
    }
}
