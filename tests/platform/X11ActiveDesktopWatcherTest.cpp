#include "platform/X11ActiveDesktopWatcher.h"

#include "platform/detail/XcbConnection.h"
#include "support/WaitUntil.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What a command line tool printed, when it ran and succeeded.
std::optional<QString> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished() || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Sees the property notifications of one root window property on Qt's connection.
class RootPropertyChanges final : public QAbstractNativeEventFilter {
public:
    explicit RootPropertyChanges(const char* name)
        : m_connection(xcb::connection())
        , m_root(xcb::rootWindow(m_connection))
        , m_atom(xcb::atom(m_connection, name))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~RootPropertyChanges() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (eventType != "xcb_generic_event_t" || (event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (change->window == m_root && change->atom == m_atom)
            ++count;
        return false;
    }

    int count = 0;

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_atom;
};

// The events Qt's connection selected on the root window.
std::uint32_t rootEventMask()
{
    xcb_connection_t* connection = xcb::connection();
    const auto attributes = xcb::owned(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb::rootWindow(connection)), nullptr));
    return attributes ? attributes->your_event_mask : 0;
}

void selectOnRoot(std::uint32_t mask)
{
    xcb_connection_t* connection = xcb::connection();
    xcb_change_window_attributes(connection, xcb::rootWindow(connection), XCB_CW_EVENT_MASK, &mask);
}

// Runs against a real X server only (CORVANE_TEST_QPA=xcb), on a window manager with two desktops
// or more. Switching desktops hides every other test's windows, so this runs alone.
class X11ActiveDesktopWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "not on X11";
        xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
        ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed (scripts/deps)";
        std::optional<QString> desktops;
        std::optional<QString> current;
        // The window manager may still be starting beside the first test.
        const bool answered = spinUntil([&] {
            desktops = run(xdotool, {u"get_num_desktops"_s});
            current = run(xdotool, {u"get_desktop"_s});
            return desktops && current;
        });
        if (!answered || desktops->toInt() < 2)
            GTEST_SKIP() << "no window manager offers two desktops or more";
        startDesktop = *current;
    }

    bool setDesktop(const QString& desktop) const { return run(xdotool, {u"set_desktop"_s, desktop}).has_value(); }

    QString xdotool;
    QString startDesktop;
};

}  // namespace

// Qt selects property changes on the root window itself; taken away, the watcher asks for them
// again and keeps the rest of Qt's selection.
TEST_F(X11ActiveDesktopWatcherTest, addsPropertyChangesToWhatTheRootWindowSelected)
{
    const std::uint32_t qtSelection = rootEventMask();
    selectOnRoot(qtSelection & ~XCB_EVENT_MASK_PROPERTY_CHANGE);
    ASSERT_EQ(rootEventMask() & XCB_EVENT_MASK_PROPERTY_CHANGE, 0u);

    const X11ActiveDesktopWatcher watcher;
    EXPECT_EQ(rootEventMask(), qtSelection | XCB_EVENT_MASK_PROPERTY_CHANGE);
    selectOnRoot(qtSelection);
}

TEST_F(X11ActiveDesktopWatcherTest, reportsEachSwitchToAnotherDesktop)
{
    X11ActiveDesktopWatcher watcher;
    QSignalSpy changed(&watcher, &ActiveDesktopWatcher::activeDesktopChanged);
    const QString other = startDesktop == u"0" ? u"1"_s : u"0"_s;

    ASSERT_TRUE(setDesktop(other));
    EXPECT_TRUE(waitUntil([&] { return changed.count() == 1; }));
    ASSERT_TRUE(setDesktop(startDesktop));
    EXPECT_TRUE(waitUntil([&] { return changed.count() == 2; }));
}

TEST_F(X11ActiveDesktopWatcherTest, anotherRootPropertyIsNoSwitch)
{
    const QString xprop = QStandardPaths::findExecutable(u"xprop"_s);
    if (xprop.isEmpty())
        GTEST_SKIP() << "xprop is not installed";
    X11ActiveDesktopWatcher watcher;
    QSignalSpy changed(&watcher, &ActiveDesktopWatcher::activeDesktopChanged);
    RootPropertyChanges testProperty("_CORVANE_TEST");

    ASSERT_TRUE(run(xprop, {u"-root"_s, u"-f"_s, u"_CORVANE_TEST"_s, u"8s"_s, u"-set"_s, u"_CORVANE_TEST"_s, u"x"_s}));
    // Both filters see each event in the same dispatch: once the test's has, so has the watcher.
    EXPECT_TRUE(waitUntil([&] { return testProperty.count > 0; }));
    EXPECT_EQ(changed.count(), 0);
    run(xprop, {u"-root"_s, u"-remove"_s, u"_CORVANE_TEST"_s});
}
