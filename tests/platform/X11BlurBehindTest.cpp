#include "platform/X11BlurBehind.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The blur region property of a window as stored on the X server; nothing when it is absent.
std::optional<std::vector<uint32_t>> storedRegion(xcb_connection_t* connection, xcb_window_t window)
{
    const char name[] = "_KDE_NET_WM_BLUR_BEHIND_REGION";
    auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, true, sizeof name - 1, name), nullptr);
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1024), nullptr);
    std::free(atom);
    std::optional<std::vector<uint32_t>> values;
    if (reply && reply->type == XCB_ATOM_CARDINAL) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.emplace(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

}  // namespace

// Runs against a real X server only (CORVANE_TEST_QPA=xcb).
TEST(X11BlurBehind, writesTheRegionInPixelsAndRemovesItWhenEmpty)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "not on X11";
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QWindow window;
    window.resize(200, 100);
    window.create();
    X11BlurBehind blur;
    blur.setRegion(window, QRegion(10, 20, 30, 40) + QRegion(50, 60, 5, 5));
    const auto stored = storedRegion(x11->connection(), xcb_window_t(window.winId()));
    ASSERT_TRUE(stored);
    const qreal ratio = window.devicePixelRatio();
    EXPECT_EQ(stored->size(), 8u);
    EXPECT_EQ(stored->at(0), uint32_t(10 * ratio));
    EXPECT_EQ(stored->at(3), uint32_t(40 * ratio));

    blur.setRegion(window, QRegion());
    EXPECT_FALSE(storedRegion(x11->connection(), xcb_window_t(window.winId())));
}

TEST(X11BlurBehindOffX11, isNeverAvailable)
{
    if (QGuiApplication::platformName() == u"xcb")
        GTEST_SKIP() << "on X11";
    X11BlurBehind blur;
    EXPECT_FALSE(blur.available());
    QWindow window;
    blur.setRegion(window, QRegion(0, 0, 10, 10));
    EXPECT_FALSE(window.handle()) << "no native window is made for nothing";
}
