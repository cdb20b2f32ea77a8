#include "platform/X11HotKeyGrabber.h"

#include "platform/detail/XcbConnection.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint32_t EscapeKeysym = 0xff1b;
const HotKeyChord Escape{Qt::Key_Escape, Qt::NoModifier};

// Another X client on the same display, which may hold keys itself.
class OtherClient {
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb::rootWindow(m_connection);
        m_escape = xcb::keycodeFor(m_connection, EscapeKeysym);
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    // True when the server granted the grab.
    bool grabEscape(std::uint16_t modifiers)
    {
        const auto error = xcb::owned(xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, false, m_root, modifiers, m_escape, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC)));
        return !error;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    std::uint8_t m_escape = 0;
};

bool typeEscape()
{
    const QString xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
    return !xdotool.isEmpty() && QProcess::execute(xdotool, {u"key"_s, u"Escape"_s}) == 0;
}

class X11HotKeyGrabberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "not on X11";
    }
};

}  // namespace

// Runs against a real X server only (CORVANE_TEST_QPA=xcb).
TEST_F(X11HotKeyGrabberTest, escapeIsReportedWhereverTheFocusIs)
{
    X11HotKeyGrabber grabber;
    ASSERT_TRUE(grabber.grab(Escape));
    EXPECT_TRUE(grabber.grabbed());
    QSignalSpy activated(&grabber, &HotKeyGrabber::activated);
    ASSERT_TRUE(typeEscape()) << "xdotool is needed (scripts/deps)";
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated.count() >= 2; }, 5000));
    EXPECT_EQ(activated.at(0).at(0).toBool(), true);
    EXPECT_EQ(activated.at(1).at(0).toBool(), false);

    grabber.release();
    EXPECT_FALSE(grabber.grabbed());
    OtherClient other;
    EXPECT_TRUE(other.grabEscape(0)) << "released keys are free for others";
}

TEST_F(X11HotKeyGrabberTest, aKeyHeldByAnotherClientIsRefusedAndNothingStaysTaken)
{
    OtherClient other;
    ASSERT_TRUE(other.grabEscape(0));
    X11HotKeyGrabber grabber;
    EXPECT_FALSE(grabber.grab(Escape));
    EXPECT_FALSE(grabber.grabbed());
    EXPECT_TRUE(other.grabEscape(XCB_MOD_MASK_LOCK)) << "the Caps Lock variant was let go again";
}

TEST(X11HotKeyGrabber, offX11EveryGrabIsRefused)
{
    if (QGuiApplication::platformName() == u"xcb")
        GTEST_SKIP() << "on X11";
    X11HotKeyGrabber grabber;
    EXPECT_FALSE(grabber.grab(Escape));
    EXPECT_FALSE(grabber.grabbed());
}
