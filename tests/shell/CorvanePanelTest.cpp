/*
 * Checks the panel's key handling, the click times kept for confirmations, and the judgment of
 * whether other windows cover the panel. The key tests send keys to a real window whose hooks
 * answer from fixture fields; a test changes a field and presses again to see the other outcome.
 * The pointer tests feed mouse events and stamps to a dispatcher on a manual clock, and process
 * events where its deferred cleanup should happen. The cover test needs no window, just a table of
 * descriptions.
 */
#include "shell/CorvanePanel.h"
#include "shell/MacPanelCover.h"
#include "shell/MacPanelPointerDispatch.h"

#include "support/HookChange.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

struct PanelFixture : ::testing::Test {
    PanelFixture()
    {
        auto* layout = new QVBoxLayout(&panel);
        composer = new QTextEdit;
        composer->setObjectName(u"thread-composer"_s);
        layout->addWidget(composer);
        // The hooks read the fields when they are called, not when they are installed, so a test
        // can change editsDraft, canSend or pasted between two presses.
        changeHooks(panel, [&](auto& hooks) {
            hooks.editsThreadDraft = [this] { return editsDraft; };
            hooks.onSendThreadDraft = [this] {
                ++sends;
                return canSend;
            };
            hooks.onPasteImage = [this] {
                ++pastes;
                return pasted;
            };
        });
        // Showing comes first: press and the destructor send keys to windowHandle(), which exists
        // once the window has been created. Activation and focus make the composer the receiver of
        // those keys.
        panel.show();
        panel.activateWindow();
        composer->setFocus();
    }

    // The application remembers the modifiers of the last key; later tests start with none held.
    ~PanelFixture() override { QTest::keyClick(panel.windowHandle(), Qt::Key_Escape); }

    // Sends the key through the panel's window, as the platform delivers it.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(panel.windowHandle(), Qt::Key(key), modifiers);
    }

    CorvanePanel panel;
    QTextEdit* composer;
    bool editsDraft = true;
    bool canSend = true;
    bool pasted = true;
    int sends = 0;
    int pastes = 0;
};

}  // namespace

TEST_F(PanelFixture, returnInTheComposerInsertsALineFeed)
{
    composer->setPlainText(u"hello"_s);
    composer->selectAll();
    press(Qt::Key_Return);
    EXPECT_EQ(composer->toPlainText(), u"\n"_s) << "replaces the selection";
    // The keypad's Enter is a different key code and carries a modifier of its own, yet it must
    // act like Return. The cursor stands after the first line feed, so the text grows to two.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(composer->toPlainText(), u"\n\n"_s);
    EXPECT_EQ(sends, 0);

    composer->setReadOnly(true);
    press(Qt::Key_Return);
    EXPECT_EQ(composer->toPlainText(), u"\n\n"_s) << "a read-only text is left alone";
}

TEST_F(PanelFixture, ctrlReturnSendsTheDraftAndCtrlVPastesImages)
{
    // The hook counts the call and returns canSend, here true, so the key is used up and the
    // composer stays empty.
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sends, 1);
    EXPECT_TRUE(composer->toPlainText().isEmpty()) << "a sent draft gets no line feed";

    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pastes, 1);
    // The key then reaches the composer, which pastes text.
    QApplication::clipboard()->setText(u"text"_s);
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pastes, 1) << "Ctrl-Shift-V is not Ctrl alone";

    // The composer keeps the focus here; it is the hook's answer that withholds the image paste,
    // so the count stays at 1.
    editsDraft = false;
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pastes, 1) << "images are pasted only into the thread composer";
}

TEST_F(PanelFixture, passiveOrBlockedPanelRefusesTheKeyboard)
{
    bool blocked = false;
    changeHooks(panel, [&](auto& hooks) {
        hooks.keyBlocked = [&] { return blocked; };
    });
    EXPECT_TRUE(panel.canBecomeKey());
    panel.setPassive(true);
    EXPECT_FALSE(panel.canBecomeKey());
    // The flag is read from the QWindow. Changing window flags through QWidget hides the widget,
    // which the visibility check below would catch.
    EXPECT_TRUE(panel.windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel.isVisible()) << "the flag is set on the window, not the widget";
    panel.setPassive(false);
    blocked = true;
    // Nothing announces that the hook's answer has changed, so whoever changes it calls this to
    // bring the window's flag in line. Passive is already off here, which leaves the block as the
    // one reason to refuse.
    panel.updateKeyAcceptance();
    EXPECT_FALSE(panel.canBecomeKey());
    blocked = false;
    panel.updateKeyAcceptance();
    EXPECT_FALSE(panel.windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
}

TEST(MacPanelPointerDispatch, remembersTheClickUntilItsMouseUpWasHandled)
{
    ManualClock clock;
    MacPanelPointerDispatch dispatch(clock);
    EXPECT_EQ(dispatch.confirmationInput().kind, MacPanelState::ConfirmationInput::Kind::nonPointer);

    dispatch.dispatch(7, Qt::LeftButton, true);
    const double downTime = clock.uptime();
    EXPECT_EQ(dispatch.confirmationInput().mouseDown, downTime);
    // Letting the event loop turn ends the handling of the mouse-down, but its time is kept for
    // the mouse-up that may commit something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dispatch.mouseDown()) << "between down and up only the mouse-down stays";
    EXPECT_FALSE(dispatch.dispatchingPointer());

    clock.setWallSeconds(clock.wallSeconds() + 1);
    dispatch.dispatch(7, Qt::LeftButton, false);
    // Read before events are processed, while the mouse-up still counts as being handled. The turn
    // of the loop after it drops the click altogether.
    const auto input = dispatch.confirmationInput();
    EXPECT_EQ(input.kind, MacPanelState::ConfirmationInput::Kind::pointer);
    EXPECT_EQ(input.mouseDown, downTime) << "a commit by the mouse-up sees the mouse-down's time";
    QCoreApplication::processEvents();
    EXPECT_FALSE(dispatch.mouseDown());
    EXPECT_FALSE(dispatch.dispatchingPointer());

    // A mouse-up is paired with a mouse-down of the same window and button. Window 7 followed by
    // 8, or right followed by left, gives no time at all rather than that of an unrelated press.
    dispatch.dispatch(7, Qt::LeftButton, true);
    dispatch.dispatch(8, Qt::LeftButton, false);
    EXPECT_EQ(dispatch.confirmationInput().mouseDown, std::nullopt) << "another window's mouse-down";
    dispatch.dispatch(8, Qt::RightButton, true);
    dispatch.dispatch(8, Qt::LeftButton, false);
    EXPECT_EQ(dispatch.confirmationInput().mouseDown, std::nullopt) << "another button's mouse-down";
    // Clearing takes effect at once, without waiting for the event loop.
    dispatch.clear();
    EXPECT_EQ(dispatch.confirmationInput().kind, MacPanelState::ConfirmationInput::Kind::nonPointer);
}

TEST(MacPanelPointerDispatch, aClickThatWaitedKeepsTheTimeItWasMadeAt)
{
    ManualClock clock;
    MacPanelPointerDispatch dispatch(clock);
    const double start = clock.uptime();
    // The last argument is the event's own stamp in milliseconds. This first one ties stamp 500000
    // to the clock's start, and later stamps are measured from there.
    dispatch.dispatch(7, Qt::LeftButton, true, 500000);
    EXPECT_EQ(dispatch.confirmationInput().mouseDown, start) << "handled as it came";
    runTask(clock.advance(std::chrono::milliseconds(80)));
    dispatch.dispatch(7, Qt::LeftButton, false, 500080);
    QCoreApplication::processEvents();

    // The main thread was busy for two seconds while the second click of a double click waited.
    runTask(clock.advance(std::chrono::seconds(2)));
    // The clock now stands at start + 2.08 s, but the stamp is 200 ms after the first one, so the
    // click is dated start + 0.2 s. Taking the current time would make a click that waited look
    // fresh.
    dispatch.dispatch(7, Qt::LeftButton, true, 500200);
    EXPECT_DOUBLE_EQ(*dispatch.confirmationInput().mouseDown, start + 0.2);
    QCoreApplication::processEvents();

    dispatch.dispatch(7, Qt::LeftButton, true, 0);
    EXPECT_EQ(dispatch.confirmationInput().mouseDown, clock.uptime()) << "no stamp counts as now";
    QCoreApplication::processEvents();
    // A stamp of 100 lies far below those seen before, so it cannot be placed on the old scale and
    // the current time is used.
    dispatch.dispatch(7, Qt::LeftButton, true, 100);
    EXPECT_EQ(dispatch.confirmationInput().mouseDown, clock.uptime()) << "stamps that started again";
}

TEST(MacPanelCover, unreadableWindowsCoverThePanel)
{
    // Spans x 100 to 500 and y 100 to 600. The windows at x 600 therefore lie wholly beside it,
    // and one starting at x 500 shares just the edge.
    const QRectF panel(100, 100, 400, 500);
    using Level = StackedWindow::Level;
    struct Case {
        const char* name;
        StackedWindow window;
        bool uncovered;
    };
    // NaN is neither below 0 nor above 1, so a range check written with those two comparisons
    // would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Whatever cannot be read counts as covering, even beside the panel: a missing or impossible
    // alpha, missing or infinite bounds, an unreadable type. Exempt are the pointer's level, even
    // without alpha and bounds, and a window of alpha 0 lying over the whole panel. Half
    // transparency still covers: x 450 to 550 overlaps the panel by 50.
    const Case cases[] = {
        {"halfTransparentBeside", {Level::normal, 0.5, QRectF(600, 100, 100, 100)}, true},
        {"halfTransparentOverlapping", {Level::normal, 0.5, QRectF(450, 100, 100, 100)}, false},
        {"alphaAboveOne", {Level::normal, 1.5, QRectF(600, 100, 100, 100)}, false},
        {"alphaNaN", {Level::normal, nan, QRectF(600, 100, 100, 100)}, false},
        {"fullyTransparent", {Level::normal, 0.0, QRectF(100, 100, 400, 500)}, true},
        {"pointerLevel", {Level::pointer, std::nullopt, std::nullopt}, true},
        {"unreadableType", {Level::unreadable, 1.0, QRectF(600, 100, 10, 10)}, false},
        {"noAlpha", {Level::normal, std::nullopt, QRectF(600, 100, 10, 10)}, false},
        {"noBounds", {Level::normal, 1.0, std::nullopt}, false},
        {"infiniteBounds", {Level::normal, 1.0, QRectF(std::numeric_limits<double>::infinity(), 0, 10, 10)}, false},
        {"touchingEdge", {Level::normal, 1.0, QRectF(500, 100, 10, 10)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windowLeavesPanelUncovered(c.window, panel), c.uncovered);
    }
    EXPECT_TRUE(panelUncovered({}, panel));
    // One covering window is enough, though the first in the list leaves the panel free. The
    // indexes rely on the first two rows of the table staying where they are.
    EXPECT_FALSE(panelUncovered({cases[0].window, cases[1].window}, panel));
}
