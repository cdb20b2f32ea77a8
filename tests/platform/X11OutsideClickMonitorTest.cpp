/*
 * Clicks on windows of the test's own with xdotool and checks which presses the monitor reports,
 * and with which target. The windows are put on screen before the monitor starts, and presses are
 * matched by their global point, because clicks made elsewhere on the same display may be reported
 * too. An ordinary window must give the target elsewhere; a dock or an unmanaged window must give
 * shell.
 */
#include "platform/X11OutsideClickMonitor.h"

#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

// Runs against a real X server only (CORVANE_TEST_QPA=xcb).
TEST(X11OutsideClickMonitor, reportsLeftAndRightPressesOnTheDesktop)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "not on X11";
    const QString xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed (scripts/deps)";
    // A window of its own to click on, so the desktop's menus stay shut for tests running beside it.
    QWindow target;
    target.setFlags(Qt::FramelessWindowHint);
    target.setGeometry(20, 30, 60, 60);
    target.show();
    // A click lands in the window only once the server shows it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    X11OutsideClickMonitor monitor;
    ASSERT_TRUE(monitor.start());
    QSignalSpy pressed(&monitor, &OutsideClickMonitor::pressed);
    // Asked of the window instead of computed, since a window manager may place it elsewhere. If
    // it stays where it was put, this is (40, 50).
    const QPoint point = target.mapToGlobal(QPoint(20, 20));
    // One xdotool run moves the pointer and then clicks X buttons 1, 2 and 3: left, middle and
    // right.
    const QStringList clicks{u"mousemove"_s, QString::number(point.x()), QString::number(point.y()), u"click"_s, u"1"_s,
                             u"click"_s, u"2"_s, u"click"_s, u"3"_s};
    // Left, middle (not reported) and right; other tests' clicks may come in between.
    const auto buttonsAtPoint = [&] {
        // A press carries its point, its button and its target, in that order.
        QList<Qt::MouseButton> buttons;
        for (const QList<QVariant>& press : pressed) {
            if (press.at(0).toPoint() == point)
                buttons.append(press.at(1).value<Qt::MouseButton>());
        }
        return buttons;
    };
    ASSERT_EQ(QProcess::execute(xdotool, clicks), 0);
    ASSERT_TRUE(waitUntil([&] { return buttonsAtPoint().size() >= 2; }));
    // The exact comparison also catches the middle button: reported, it would stand between the
    // other two.
    EXPECT_EQ(buttonsAtPoint(), (QList<Qt::MouseButton>{Qt::LeftButton, Qt::RightButton}));
    EXPECT_EQ(pressed.first().at(2).value<OutsideClickMonitor::Target>(), OutsideClickMonitor::Target::elsewhere)
        << "an ordinary window";

    monitor.stop();
    pressed.clear();
    // No move is needed, as the pointer still rests on the point. A press that still got through
    // would therefore be counted below.
    ASSERT_EQ(QProcess::execute(xdotool, {u"click"_s, u"1"_s}), 0);
    QTest::qWait(200);  // bounded: a press would have arrived by now
    EXPECT_TRUE(buttonsAtPoint().isEmpty());
}

namespace {

// Sets the window's type as a program of the desktop's shell does.
void setWindowType(const QWindow& window, const char* type)
{
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto atom = [connection](const char* name) {
        // The reply is freed on return, and a failed request gives XCB_ATOM_NONE.
        const auto reply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, uint16_t(qstrlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const xcb_atom_t value = atom(type);
    // The property holds a list of atoms, here one item of 32 bits, and replacing drops whatever
    // type Qt had set.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), atom("_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &value);
    xcb_flush(connection);
}

}  // namespace

// Taskbars, trays and windows no manager frames (shell chrome, menus) are the desktop's shell.
TEST(X11OutsideClickMonitor, tellsPressesOnTheDesktopsShellApart)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "not on X11";
    QWindow dock;
    dock.setFlags(Qt::FramelessWindowHint);
    dock.setGeometry(120, 30, 60, 60);
    dock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));
    setWindowType(dock, "_NET_WM_WINDOW_TYPE_DOCK");
    QWindow unmanaged;
    // The bypass hint makes the window override-redirect, so no manager frames it. It has to count
    // as shell without the dock type.
    unmanaged.setFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    unmanaged.setGeometry(220, 30, 60, 60);
    unmanaged.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&unmanaged));
    X11OutsideClickMonitor monitor;
    ASSERT_TRUE(monitor.start());
    QSignalSpy pressed(&monitor, &OutsideClickMonitor::pressed);
    // The windows stand 100 pixels apart, so a press on one cannot be taken for a press on the
    // other.
    for (const QWindow* window : {&dock, &unmanaged}) {
        SCOPED_TRACE(window == &dock ? "dock" : "unmanaged");
        const QPoint point = window->mapToGlobal(QPoint(20, 20));
        // Presses from the round before must not satisfy this round's wait.
        pressed.clear();
        ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(point.x()),
                                                   QString::number(point.y()), u"click"_s, u"1"_s}),
                  0);
        ASSERT_TRUE(waitUntil([&] {
            return std::ranges::any_of(pressed, [&](const QList<QVariant>& press) { return press.at(0).toPoint() == point; });
        }, std::chrono::seconds(30)));
        // Presses at other points are passed over, as they may come from other tests.
        for (const QList<QVariant>& press : pressed) {
            if (press.at(0).toPoint() == point) {
                EXPECT_EQ(press.at(2).value<OutsideClickMonitor::Target>(), OutsideClickMonitor::Target::shell);
            }
        }
    }
}

TEST(X11OutsideClickMonitorOffX11, cannotStart)
{
    if (QGuiApplication::platformName() == u"xcb")
        GTEST_SKIP() << "on X11";
    X11OutsideClickMonitor monitor;
    EXPECT_FALSE(monitor.start());
}
