/*
 * Checks two X11 classes against a live server, from outside the classes themselves. The shape
 * test sets an outline and reads it back with serverBoundingShape; the watcher test changes a
 * selection's owner with raw xcb calls and waits for the signal. Both use Qt's own connection, so
 * each asks onXcb first: x11Connection dereferences an interface that is null on other platforms.
 */
#include "platform/X11BoundingShape.h"
#include "platform/X11CompositingWatcher.h"

#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QRegion>
#include <QSignalSpy>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

bool onXcb()
{
    return QGuiApplication::platformName() == u"xcb";
}

xcb_connection_t* x11Connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The window's bounding shape as the X server keeps it, in pixels.
QRegion serverBoundingShape(const QWindow& window)
{
    xcb_connection_t* connection = x11Connection();
    // The reply is heap memory that the caller frees. A failed request gives null, which ends as
    // an empty region, and freeing null does nothing.
    auto* reply = xcb_shape_get_rectangles_reply(
        connection, xcb_shape_get_rectangles(connection, xcb_window_t(window.winId()), XCB_SHAPE_SK_BOUNDING), nullptr);
    QRegion region;
    if (reply) {
        const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(reply);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
            region += QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
    }
    std::free(reply);
    return region;
}

}  // namespace

// Runs against a real X server only (CORVANE_TEST_QPA=xcb).
TEST(X11BoundingShape, theServerKeepsTheOutlineUntilItIsTakenAway)
{
    if (!onXcb())
        GTEST_SKIP() << "not on X11";
    QWindow window;
    window.resize(200, 100);
    window.create();
    X11BoundingShape shape;
    ASSERT_TRUE(shape.available());
    // Two overlapping bars make a 200 by 100 window with a 4 by 4 notch at each corner: (0, 0)
    // lies left of the first and above the second.
    const QRegion outline = QRegion(4, 0, 192, 100) + QRegion(0, 4, 200, 92);
    shape.setBoundingRegion(window, outline);
    // The server counts pixels and the outline is in points, so the comparison below holds only at
    // a ratio of 1.
    ASSERT_EQ(window.devicePixelRatio(), 1.0) << "the test display has one pixel to the point";
    EXPECT_EQ(serverBoundingShape(window), outline);
    EXPECT_FALSE(serverBoundingShape(window).contains(QPoint(0, 0))) << "the corner is cut";

    // With no shape set, the server reports the window's full rectangle.
    shape.setBoundingRegion(window, std::nullopt);
    EXPECT_EQ(serverBoundingShape(window), QRegion(0, 0, 200, 100));
}

// A window of the test owns a selection that stands in for the compositor's.
TEST(X11CompositingWatcher, followsTheSelectionsOwnerComingAndGoing)
{
    if (!onXcb())
        GTEST_SKIP() << "not on X11";
    xcb_connection_t* connection = x11Connection();
    const char name[] = "CORVANE_TEST_CM_S0";
    // The length leaves out the closing NUL, and false lets the server create the atom if it is
    // new.
    auto* interned = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, sizeof name - 1, name), nullptr);
    ASSERT_NE(interned, nullptr);
    const xcb_atom_t selection = interned->atom;
    std::free(interned);

    X11CompositingWatcher watcher(name);
    EXPECT_FALSE(watcher.active());
    // Attached after the first check, so the spy counts changes alone: one for the owner's coming,
    // one for its going.
    QSignalSpy changes(&watcher, &CompositingWatcher::activeChanged);

    const xcb_window_t owner = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root,
                      0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(connection, owner, selection, XCB_CURRENT_TIME);
    // xcb buffers requests; unflushed, this one could sit there while the wait runs out.
    xcb_flush(connection);
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 1; }));
    EXPECT_TRUE(watcher.active());

    // The compositor ends: its window goes with it.
    xcb_destroy_window(connection, owner);
    xcb_flush(connection);
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 2; }));
    EXPECT_FALSE(watcher.active());
    EXPECT_EQ(changes.at(1).at(0).toBool(), false);
}
