#include "platform/X11SystemTray.h"

#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

// Runs against a real X server only (CORVANE_TEST_QPA=xcb). A window of the test's own stands in
// for the tray that takes the icon's window into itself: the icon spans the tray's height, so that
// a panel hanging below it clears the whole tray.
TEST(X11SystemTray, anEmbeddedIconIsPlacedWhereTheTrayPutItOnTheScreenAcrossTheTraysHeight)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "not on X11";
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t tray = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, tray, root, 300, 20, 120, 28, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const uint32_t unmanaged = 1;
    xcb_change_window_attributes(connection, tray, XCB_CW_OVERRIDE_REDIRECT, &unmanaged);
    xcb_map_window(connection, tray);

    QWindow icon;
    icon.setFlags(Qt::BypassWindowManagerHint | Qt::FramelessWindowHint);
    icon.resize(24, 24);
    icon.create();
    xcb_reparent_window(connection, xcb_window_t(icon.winId()), tray, 90, 2);
    xcb_flush(connection);
    std::optional<QRect> placed;
    EXPECT_TRUE(waitUntil([&] {
        placed = X11SystemTray::screenGeometry(icon);
        return placed == QRect(390, 20, 24, 28);
    })) << (placed ? placed->x() : -1) << ',' << (placed ? placed->y() : -1);

    xcb_destroy_window(connection, tray);
    xcb_flush(connection);
}
