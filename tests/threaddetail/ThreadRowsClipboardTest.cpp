/*
 * Copies a message and clicks a pull request chip, then reads the X11 CLIPBOARD selection directly
 * instead of asking QClipboard, so the bytes compared are those another application would receive.
 * Both tests skip unless Qt runs on its xcb platform plugin.
 */
#include "content/MacThreadAttachmentCache.h"
#include "support/X11SelectionReader.h"
#include "threaddetail/MacThreadBubble.h"
#include "threaddetail/MacThreadContextStrip.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == u"xcb";
}

}  // namespace

// What the rows put on the clipboard, as another application on the desktop reads it.
TEST(ThreadRowsClipboard, copyMessageGivesOtherApplicationsTheFullText)
{
    if (!onX11())
        GTEST_SKIP() << "needs the headless desktop's X server (ThreadRowsClipboardOnXcb)";
    MacThreadAttachmentCache cache(1);
    MacThreadBubble bubble(cache);
    ThreadMessage message;
    message.id = u"m1"_s;
    // Quotes, an accented letter, a line break and a Markdown link must all come through
    // unchanged; copying the short form would give just "Done" and fail.
    message.text = u"Done: \"héllo\"\n- see [the log](https://example.com/log)"_s;
    message.shortText = u"Done"_s;
    bubble.setMessage(message);
    bubble.resize(360, 120);
    bubble.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bubble));
    bubble.copyMessage();
    const std::optional<QByteArray> copied = readX11Selection("CLIPBOARD", "UTF8_STRING");
    ASSERT_TRUE(copied);
    EXPECT_EQ(QString::fromUtf8(*copied), message.text);
}

TEST(ThreadRowsClipboard, aPullRequestChipGivesOtherApplicationsItsLink)
{
    if (!onX11())
        GTEST_SKIP() << "needs the headless desktop's X server (ThreadRowsClipboardOnXcb)";
    MacThreadContextStrip strip;
    Z5Detail detail;
    detail.pullRequestDetails = QList{Z5Detail::PullRequest{42, u"https://git.example/org/repo/pull/42"_s, u"open"_s}};
    strip.setDetail(detail);
    strip.resize(360, 60);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    // The click must copy the link itself, not the chip's number 42 or its state.
    QTest::mouseClick(strip.pullRequestChips().first(), Qt::LeftButton);
    const std::optional<QByteArray> copied = readX11Selection("CLIPBOARD", "UTF8_STRING");
    ASSERT_TRUE(copied);
    EXPECT_EQ(QString::fromUtf8(*copied), u"https://git.example/org/repo/pull/42"_s);
}
