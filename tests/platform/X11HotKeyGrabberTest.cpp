/*
 * Grabs Escape and checks the result from two sides: the signals the grabber sends, and whether a
 * second client, XTestKeyboard, can grab the same key. X gives a key and modifier combination to
 * one client at a time, so the second client's success or refusal shows what the grabber holds.
 * The last test covers the other platforms.
 */
#include "platform/X11HotKeyGrabber.h"

#include "support/WaitUntil.h"
#include "support/XTestKeyboard.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint32_t EscapeKeysym = 0xff1b;
const HotKeyChord Escape{Qt::Key_Escape, Qt::NoModifier};

// False means either that xdotool is missing or that it failed. The call blocks until xdotool
// exits, so the signals are awaited afterwards.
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
    // One stroke gives two signals, true for the press and then false for the release.
    ASSERT_TRUE(waitUntil([&] { return activated.count() >= 2; }));
    EXPECT_EQ(activated.at(0).at(0).toBool(), true);
    EXPECT_EQ(activated.at(1).at(0).toBool(), false);

    grabber.release();
    EXPECT_FALSE(grabber.grabbed());
    XTestKeyboard other;
    EXPECT_TRUE(other.grabKey(other.keycode(EscapeKeysym), 0)) << "released keys are free for others";
}

TEST_F(X11HotKeyGrabberTest, aKeyHeldByAnotherClientIsRefusedAndNothingStaysTaken)
{
    XTestKeyboard other;
    const std::uint8_t escape = other.keycode(EscapeKeysym);
    ASSERT_TRUE(other.grabKey(escape, 0));
    X11HotKeyGrabber grabber;
    EXPECT_FALSE(grabber.grab(Escape));
    EXPECT_FALSE(grabber.grabbed());
    // The other client held just the plain combination, so this grab fails if the refused grabber
    // kept its Caps Lock one.
    EXPECT_TRUE(other.grabKey(escape, XCB_MOD_MASK_LOCK)) << "the Caps Lock variant was let go again";
}

// A plain TEST, because the fixture's SetUp would skip it on the very platforms it is for.
TEST(X11HotKeyGrabber, offX11EveryGrabIsRefused)
{
    if (QGuiApplication::platformName() == u"xcb")
        GTEST_SKIP() << "on X11";
    X11HotKeyGrabber grabber;
    EXPECT_FALSE(grabber.grab(Escape));
    EXPECT_FALSE(grabber.grabbed());
}
