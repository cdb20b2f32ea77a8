/*
 * Sends made-up mouse events to a resize overlay that covers a window, and presses to a drag area
 * in a header row, and checks what comes of them. The fixture records each hook call in a list, so
 * a test can compare a drag's state, update and commit calls in order. Hit testing is checked
 * apart from event handling: childAt tells who would get the pointer, while send goes straight to
 * the overlay whatever lies under the point.
 */
#include "shell/MacPanelResizeOverlay.h"

#include "shell/MacDragArea.h"
#include "support/HookChange.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A panel-like window with a button in its middle and the overlay over everything.
struct OverlayFixture : ::testing::Test {
    OverlayFixture()
    {
        window.setGeometry(200, 150, 400, 500);
        middle = new QPushButton(&window);
        middle->setGeometry(0, 0, 400, 500);
        // Created after the button, so it stacks above it; both belong to the window, which
        // deletes them.
        overlay = new MacPanelResizeOverlay(&window);
        changeHooks(*overlay, [&](auto& hooks) {
            hooks.onResizeStateChanged = [this](bool resizing) { states.append(resizing); };
            hooks.onResizeUpdated = [this](const QRectF& frame) { updates.append(frame); };
            hooks.onResizeCommitted = [this](const QRectF& frame) { committed.append(frame); };
        });
        window.show();
        QCoreApplication::processEvents();
    }

    // The global position is worked out from where the overlay is at the time of the call, so a
    // drag from 397 to 417 moves both the local and the global x by 20 as long as the left edge
    // stays put.
    void send(QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
    {
        const QPointF global = overlay->mapToGlobal(QPointF(local));
        // Qt names no causing button for a move; the buttons still held travel in the next
        // argument, which is already empty for a release.
        QMouseEvent event(type, QPointF(local), QPointF(local), global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &event);
    }

    QWidget window;
    QPushButton* middle = nullptr;
    MacPanelResizeOverlay* overlay = nullptr;
    QList<bool> states;
    QList<QRectF> updates;
    QList<QRectF> committed;
};

}  // namespace

TEST_F(OverlayFixture, takesOnlyTheEdgesSoClicksInTheMiddleReachTheContent)
{
    EXPECT_EQ(overlay->geometry(), window.rect());
    EXPECT_EQ(window.childAt(200, 250), middle);
    EXPECT_EQ(window.childAt(397, 250), overlay) << "3 points from the right edge";
    EXPECT_EQ(window.childAt(5, 10), overlay);

    window.resize(500, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->geometry(), window.rect()) << "follows its window";
    EXPECT_EQ(window.childAt(497, 300), overlay);

    EXPECT_EQ(window.childAt(2, 300), overlay);
    overlay->setResizeEnabled(false);
    EXPECT_EQ(window.childAt(2, 300), middle) << "a disabled overlay never takes the pointer";
}

TEST_F(OverlayFixture, hoverShowsTheEdgesCursorAndLeavingClearsIt)
{
    send(QEvent::MouseMove, {5, 10}, Qt::NoButton);
    EXPECT_EQ(overlay->hoveringEdge(), MacPanelResizeEdge::topLeft);
    EXPECT_EQ(overlay->cursor().shape(), Qt::SizeFDiagCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(overlay, &leave);
    EXPECT_EQ(overlay->hoveringEdge(), std::nullopt);

    send(QEvent::MouseMove, {397, 250}, Qt::NoButton);
    EXPECT_EQ(overlay->hoveringEdge(), MacPanelResizeEdge::right);
    // No Leave event follows here, so disabling has to clear the hover by itself.
    overlay->setResizeEnabled(false);
    EXPECT_EQ(overlay->hoveringEdge(), std::nullopt) << "disabling clears the hover";
}

TEST_F(OverlayFixture, draggingTheRightEdgeResizesWithinTheLimits)
{
    // Adds a limit to the hooks the fixture set; its three recorders stay in place, as the lists
    // checked below show.
    changeHooks(*overlay, [&](auto& hooks) {
        hooks.maxSizeProvider = [] { return QSizeF(450, 1100); };
    });
    send(QEvent::MouseButtonPress, {397, 250}, Qt::LeftButton);
    EXPECT_EQ(states, QList<bool>{true});
    EXPECT_TRUE(overlay->resizing());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);

    send(QEvent::MouseMove, {417, 250}, Qt::LeftButton);
    EXPECT_EQ(window.geometry(), QRect(200, 150, 420, 500));
    // The pointer is now 100 right of the press, which would make the window 400 + 100 = 500 wide;
    // the limit of 450 wins.
    send(QEvent::MouseMove, {497, 250}, Qt::LeftButton);
    EXPECT_EQ(window.geometry(), QRect(200, 150, 450, 500)) << "held to the maximum width";
    send(QEvent::MouseButtonRelease, {497, 250}, Qt::NoButton);

    EXPECT_EQ(updates, (QList<QRectF>{{200, 150, 420, 500}, {200, 150, 450, 500}}));
    EXPECT_EQ(states, (QList<bool>{true, false}));
    EXPECT_EQ(committed, QList<QRectF>{QRectF(200, 150, 450, 500)});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(overlay->resizing());
}

TEST_F(OverlayFixture, aPressAwayFromTheEdgesStartsNoResize)
{
    send(QEvent::MouseButtonPress, {200, 250}, Qt::LeftButton);
    EXPECT_TRUE(states.isEmpty());
    overlay->setResizeEnabled(false);
    send(QEvent::MouseButtonPress, {397, 250}, Qt::LeftButton);
    EXPECT_TRUE(states.isEmpty());
}

// A header row: a title that takes no clicks, a button, and the drag area behind both.
TEST(MacDragArea, movesTheWindowFromTheRowsEmptySpaceAndTitleButNotItsControls)
{
    QWidget row;
    row.resize(300, 40);
    auto* title = new QLabel(QStringLiteral("Corvane"), &row);
    title->setGeometry(10, 10, 80, 20);
    auto* control = new QPushButton(&row);
    control->setGeometry(260, 5, 30, 30);
    auto* area = new MacDragArea(&row);
    area->setGeometry(row.rect());
    row.show();
    QSignalSpy moves(area, &MacDragArea::moveRequested);

    EXPECT_EQ(row.cursor().shape(), Qt::OpenHandCursor);
    QTest::mousePress(area, Qt::LeftButton, {}, {150, 20});
    EXPECT_EQ(moves.size(), 1) << "the empty space between title and controls";
    // QLabel leaves the press unaccepted, so Qt hands it to the parent row and not to the sibling
    // area; the signal still comes, so the area also acts on presses that reach the row.
    QTest::mousePress(title, Qt::LeftButton, {}, {20, 10});
    EXPECT_EQ(moves.size(), 2) << "the title lets the press through to the row";
    QTest::mousePress(control, Qt::LeftButton, {}, {15, 15});
    QTest::mousePress(area, Qt::RightButton, {}, {150, 20});
    EXPECT_EQ(moves.size(), 2) << "a control keeps its press, and only the left button moves";

    // Hiding the area must also undo what it set on the row: the cursor goes back, and the same
    // press on the title no longer counts.
    area->hide();
    EXPECT_NE(row.cursor().shape(), Qt::OpenHandCursor);
    QTest::mousePress(title, Qt::LeftButton, {}, {20, 10});
    EXPECT_EQ(moves.size(), 2) << "a hidden area moves nothing";
}
