#include "platform/X11OutsideClickMonitor.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    X11OutsideClickMonitor monitor;
    ASSERT_TRUE(monitor.start());
    QSignalSpy pressed(&monitor, &OutsideClickMonitor::pressed);
    const QPoint point = target.mapToGlobal(QPoint(20, 20));
    const QStringList clicks{u"mousemove"_s, QString::number(point.x()), QString::number(point.y()), u"click"_s, u"1"_s,
                             u"click"_s, u"2"_s, u"click"_s, u"3"_s};
    // Left, middle (not reported) and right; other tests' clicks may come in between.
    const auto buttonsAtPoint = [&] {
        QList<Qt::MouseButton> buttons;
        for (const QList<QVariant>& press : pressed) {
            if (press.at(0).toPoint() == point)
                buttons.append(press.at(1).value<Qt::MouseButton>());
        }
        return buttons;
    };
    ASSERT_EQ(QProcess::execute(xdotool, clicks), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttonsAtPoint().size() >= 2; }, 5000));
    EXPECT_EQ(buttonsAtPoint(), (QList<Qt::MouseButton>{Qt::LeftButton, Qt::RightButton}));

    monitor.stop();
    pressed.clear();
    ASSERT_EQ(QProcess::execute(xdotool, {u"click"_s, u"1"_s}), 0);
    QTest::qWait(200);  // bounded: a press would have arrived by now
    EXPECT_TRUE(buttonsAtPoint().isEmpty());
}

TEST(X11OutsideClickMonitorOffX11, cannotStart)
{
    if (QGuiApplication::platformName() == u"xcb")
        GTEST_SKIP() << "on X11";
    X11OutsideClickMonitor monitor;
    EXPECT_FALSE(monitor.start());
}
