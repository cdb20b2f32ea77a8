#include "platform/X11OutsideClickMonitor.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Runs against a real X server only (CORVANE_TEST_QPA=xcb).
TEST(X11OutsideClickMonitor, reportsLeftAndRightPressesOnTheDesktop)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "not on X11";
    const QString xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed (scripts/deps)";
    X11OutsideClickMonitor monitor;
    ASSERT_TRUE(monitor.start());
    QSignalSpy pressed(&monitor, &OutsideClickMonitor::pressed);
    // Left, middle (not reported) and right, on the bare desktop.
    ASSERT_EQ(QProcess::execute(xdotool, {u"mousemove"_s, u"40"_s, u"50"_s, u"click"_s, u"1"_s, u"click"_s, u"2"_s,
                                          u"click"_s, u"3"_s}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.count() >= 2; }, 5000));
    EXPECT_EQ(pressed.at(0).at(0).toPoint(), QPoint(40, 50));
    EXPECT_EQ(pressed.at(0).at(1).value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(pressed.at(1).at(1).value<Qt::MouseButton>(), Qt::RightButton);

    monitor.stop();
    pressed.clear();
    ASSERT_EQ(QProcess::execute(xdotool, {u"click"_s, u"1"_s}), 0);
    QTest::qWait(200);  // bounded: a press would have arrived by now
    EXPECT_EQ(pressed.count(), 0);
}

TEST(X11OutsideClickMonitor, offX11ItCannotStart)
{
    if (QGuiApplication::platformName() == u"xcb")
        GTEST_SKIP() << "on X11";
    X11OutsideClickMonitor monitor;
    EXPECT_FALSE(monitor.start());
}
