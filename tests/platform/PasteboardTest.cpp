#include "platform/QtPasteboard.h"

#include "support/FakePasteboard.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"
#include "support/X11SelectionOwner.h"
#include "support/X11SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString Link = u"corvane://pair?url=http%3A%2F%2F127.0.0.1%3A8765&token=secret"_s;

}  // namespace

// The timed clear after a concealed copy, over the fake.
TEST(Pasteboard, aConcealedCopyIsClearedWhenItsTimeComesOnlyIfNothingElseWasCopied)
{
    struct Case {
        const char* name;
        bool copiedElsewhere;
        bool cleared;
    };
    for (const Case c : {Case{"unchanged", false, true}, Case{"somethingElseCopied", true, false}}) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        FakePasteboard pasteboard(clock);
        ASSERT_TRUE(pasteboard.copyConcealed(Link, 60s));
        EXPECT_TRUE(pasteboard.concealed);
        EXPECT_EQ(pasteboard.text(), Link);
        runTask(clock.advance(59s));
        EXPECT_EQ(pasteboard.text(), Link);
        if (c.copiedElsewhere)
            pasteboard.copyElsewhere(u"other"_s);
        runTask(clock.advance(2s));
        EXPECT_EQ(pasteboard.text().isEmpty(), c.cleared);
        EXPECT_EQ(pasteboard.clears, c.cleared ? 1 : 0);
    }
}

TEST(Pasteboard, aNewerCopyReplacesThePendingClearAndARefusedCopySchedulesNone)
{
    ManualClock clock;
    FakePasteboard pasteboard(clock);
    ASSERT_TRUE(pasteboard.copyConcealed(u"first"_s, 60s));
    runTask(clock.advance(30s));
    ASSERT_TRUE(pasteboard.copyConcealed(Link, 60s));
    runTask(clock.advance(31s));
    EXPECT_EQ(pasteboard.text(), Link);
    runTask(clock.advance(30s));
    EXPECT_TRUE(pasteboard.text().isEmpty());

    pasteboard.refuses = true;
    EXPECT_FALSE(pasteboard.copyConcealed(Link, 60s));
    runTask(clock.advance(61s));
    EXPECT_EQ(pasteboard.clears, 1);
    EXPECT_EQ(clock.sleeping(), 0);
}

// At quit the pending copy goes at once, but only while it is still ours.
TEST(Pasteboard, clearingThePendingCopyAtQuitLeavesAnotherApplicationsCopy)
{
    struct Case {
        const char* name;
        bool copiedElsewhere;
        bool cleared;
    };
    for (const Case c : {Case{"stillOurs", false, true}, Case{"somethingElseCopied", true, false}}) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        FakePasteboard pasteboard(clock);
        ASSERT_TRUE(pasteboard.copyConcealed(Link, 60s));
        if (c.copiedElsewhere)
            pasteboard.copyElsewhere(u"other"_s);
        pasteboard.clearPendingCopy();
        EXPECT_EQ(pasteboard.clears, c.cleared ? 1 : 0);
        // Nothing is left to clear later, and a second call does nothing.
        runTask(clock.advance(61s));
        pasteboard.clearPendingCopy();
        EXPECT_EQ(pasteboard.clears, c.cleared ? 1 : 0);
    }
}

TEST(Pasteboard, aPasteboardDestroyedBeforeItsClearLeavesNoSleepBehind)
{
    ManualClock clock;
    {
        FakePasteboard pasteboard(clock);
        ASSERT_TRUE(pasteboard.copyConcealed(Link, 60s));
        runTask(clock.advance(1s));
        EXPECT_EQ(clock.sleeping(), 1);
    }
    runTask(clock.advance(61s));
    EXPECT_EQ(clock.sleeping(), 0);
}

// The Qt pasteboard on whatever platform the test runs (offscreen keeps the data in process).
TEST(QtPasteboard, aConcealedCopyCarriesTheHintAndEveryChangeMovesTheCount)
{
    ManualClock clock;
    QtPasteboard pasteboard(clock);
    const quint64 before = pasteboard.changeCount();
    ASSERT_TRUE(pasteboard.setConcealedText(Link));
    EXPECT_GT(pasteboard.changeCount(), before);
    EXPECT_TRUE(pasteboard.owns());
    EXPECT_EQ(pasteboard.text(), Link);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(QtPasteboard::concealedHintType()), QtPasteboard::concealedHintValue());

    const quint64 copied = pasteboard.changeCount();
    QGuiApplication::clipboard()->setText(u"other"_s);
    EXPECT_GT(pasteboard.changeCount(), copied);
    pasteboard.clearIfUnchanged(copied);
    EXPECT_EQ(pasteboard.text(), u"other"_s);

    pasteboard.clearIfUnchanged(pasteboard.changeCount());
    EXPECT_TRUE(pasteboard.text().isEmpty());
}

TEST(QtPasteboard, quittingClearsAPendingCopy)
{
    ManualClock clock;
    QtPasteboard pasteboard(clock);
    ASSERT_TRUE(pasteboard.copyConcealed(Link, 60s));
    // As QCoreApplication::exec() does on its way out.
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    EXPECT_TRUE(pasteboard.text().isEmpty());
}

// What another X client sees of a concealed copy.
TEST(QtPasteboard, anotherX11ClientReadsTheLinkAndTheConcealedHint)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs the headless desktop's X server (PasteboardOnXcb)";
    ManualClock clock;
    QtPasteboard pasteboard(clock);
    ASSERT_TRUE(pasteboard.copyConcealed(Link, 60s));
    const std::optional<QByteArray> text = readX11Selection("CLIPBOARD", "UTF8_STRING");
    ASSERT_TRUE(text);
    EXPECT_EQ(QString::fromUtf8(*text), Link);
    const std::optional<QByteArray> hint = readX11Selection("CLIPBOARD", "x-kde-passwordManagerHint");
    ASSERT_TRUE(hint);
    EXPECT_EQ(*hint, QtPasteboard::concealedHintValue());
    runTask(clock.advance(61s));
    EXPECT_FALSE(readX11Selection("CLIPBOARD", "UTF8_STRING", 2s).has_value());
}

// What pasting a link another X client copied reads, and that clearing takes it off the display.
TEST(QtPasteboard, anotherX11ClientsCopyIsReadAndClearedAway)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs the headless desktop's X server (PasteboardOnXcb)";
    ManualClock clock;
    QtPasteboard pasteboard(clock);
    X11SelectionOwner owner("CLIPBOARD", Link.toUtf8());
    ASSERT_TRUE(owner.owns());
    ASSERT_TRUE(waitUntil([&] { return pasteboard.text() == Link; }));
    EXPECT_FALSE(pasteboard.owns());
    pasteboard.clear();
    EXPECT_TRUE(waitUntil([&] { return !owner.owns(); }));
    EXPECT_FALSE(readX11Selection("CLIPBOARD", "UTF8_STRING", 2s).has_value());
}
