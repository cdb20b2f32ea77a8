#include "platform/X11PointerMotionMonitor.h"

#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Runs against a real X server only (CORVANE_TEST_QPA=xcb).
TEST(X11PointerMotionMonitor, reportsMotionOnlyWhileSomeoneWatches)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "not on X11";
    const QString xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed (scripts/deps)";
    X11PointerMotionMonitor monitor;
    QSignalSpy moved(&monitor, &PointerMotionMonitor::moved);
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(monitor.start());
    // A relative move goes through the server's test device, as a real mouse would; an absolute
    // one warps the pointer, which moves no device.
    const auto nudge = [&xdotool] {
        return QProcess::execute(xdotool, {u"mousemove_relative"_s, u"--"_s, u"7"_s, u"-3"_s});
    };
    ASSERT_EQ(nudge(), 0);
    EXPECT_TRUE(waitUntil([&] { return !moved.isEmpty(); }));

    monitor.stop();
    moved.clear();
    ASSERT_EQ(nudge(), 0);
    EXPECT_TRUE(waitUntil([&] { return !moved.isEmpty(); })) << "one start is still watching";

    monitor.stop();
    moved.clear();
    ASSERT_EQ(nudge(), 0);
    EXPECT_FALSE(spinUntil([&] { return !moved.isEmpty(); }, 200ms)) << "nobody watches: no motion arrives";
}

TEST(X11PointerMotionMonitorOffX11, cannotStart)
{
    if (QGuiApplication::platformName() == u"xcb")
        GTEST_SKIP() << "on X11";
    X11PointerMotionMonitor monitor;
    EXPECT_FALSE(monitor.start());
}
