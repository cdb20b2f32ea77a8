/*
 * Checks one message's bubble in a thread: its text in short or full form, the metadata line, the
 * context menu, the accessible description, inline images and the rows of delegated tasks. A test
 * hands the bubble a message with setMessage, sets what the holder decides, such as expansion or
 * the agent, and then reads the child widgets. Requests to expand or to open a task come back as
 * signals. Setting a new message on a living bubble must update it in place, and the image tests
 * rely on that.
 */
#include "ThreadRowsHarness.h"

#include "content/MacThreadAttachmentCache.h"
#include "contentviews/MacThreadMarkdownView.h"
#include "design/MacButton.h"
#include "contentviews/MacThreadAttachmentImageView.h"
#include "speaker/MacModelIcon.h"
#include "support/PhotoSamples.h"
#include "support/WaitUntil.h"
#include "threaddetail/MacThreadBubble.h"

#include <QClipboard>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ThreadMessage message(bool fromUser, const QString& text)
{
    ThreadMessage made;
    made.id = u"m1"_s;
    made.fromUser = fromUser;
    made.text = text;
    return made;
}

ThreadContentBlock block(const QString& type, const QString& ref)
{
    ThreadContentBlock made;
    made.type = type;
    made.ref = ref;
    return made;
}

// Sends the enter or leave event straight to the widget. It is handled before sendEvent returns,
// so the checks can follow at once and the real pointer plays no part.
void hover(QWidget* widget, bool over)
{
    if (over) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

}  // namespace

// GoogleTest builds a new fixture for each test, so no pictures carry over between tests. The
// cache is a member and so outlives the bubbles made in a test's body.
class MacThreadBubbleTest : public ::testing::Test {
protected:
    MacThreadAttachmentCache cache{1};
};

TEST_F(MacThreadBubbleTest, aLongReplyShowsItsShortFormUntilExpanded)
{
    ThreadMessage reply = message(false, u"Full text with [a link](https://example.com/full)"_s);
    reply.shortText = u"Short text"_s;
    MacThreadBubble bubble(cache);
    bubble.setMessage(reply);
    QSignalSpy toggle(&bubble, &MacThreadBubble::toggleExpandRequested);
    EXPECT_EQ(bubble.markdownView()->inputs().text, u"Short text"_s);
    EXPECT_EQ(bubble.expandButton()->text(), u"Show full reply"_s);
    EXPECT_EQ(bubble.expandButton()->objectName(), u"thread-expand-m1"_s);
    // The click is a request to the holder; the full text is checked after setExpanded(true),
    // which is the holder's answer.
    bubble.expandButton()->click();
    EXPECT_EQ(toggle.count(), 1);
    bubble.setExpanded(true);
    EXPECT_EQ(bubble.markdownView()->inputs().text, reply.text);
    EXPECT_EQ(bubble.expandButton()->text(), u"Show less"_s);
    EXPECT_EQ(bubble.markdownView()->inputs().baseFontSize, 12.8);
    // Folded again first, so that the short form is on show when the message is copied.
    bubble.setExpanded(false);
    bubble.copyMessage();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), reply.text) << "the full text, never the short form";
    // The link stands in the full text and not in the short one, so finding it here shows that the
    // menu is built from the full text even while folded. The menu has no parent, so the pointer
    // has to delete it.
    std::unique_ptr<QMenu> menu(bubble.makeContextMenu(nullptr));
    EXPECT_EQ(menu->actions().last()->text(), u"Copy link: a link"_s);

    ThreadMessage plain = message(false, u"Hello"_s);
    // The new message has the same id, so the bubble has to drop the earlier short form and its
    // button by what the message holds, not by noticing another id.
    bubble.setMessage(plain);
    bubble.setExpanded(true);
    EXPECT_FALSE(shown(bubble.expandButton())) << "no short form, no expand button";
}

// What the metadata line holds on each side, and when it shows.
TEST_F(MacThreadBubbleTest, metaLine)
{
    struct Case {
        const char* name;
        ThreadMessage message;
        std::optional<QString> agent;
        std::optional<MacModelBrand> brand;
        bool meta, mic, via, label, separator, time, brandIcon;
    };
    const QDateTime at(QDate(2026, 3, 4), QTime(9, 41));
    ThreadMessage voice = message(true, u"hi"_s);
    voice.via = u"voice"_s;
    voice.date = at;
    ThreadMessage tagged = voice;
    tagged.via = u"Corvane"_s;
    ThreadMessage timeOnly = message(true, u"hi"_s);
    timeOnly.date = at;
    ThreadMessage agentTimed = message(false, u"hi"_s);
    agentTimed.date = at;
    // The microphone belongs to "voice" alone, while another via is shown as text without it. For
    // the agent, either a brand or a label is enough to show the line; a message with no via,
    // date, label or brand has none.
    const Case cases[] = {
        {"userByVoice", voice, {}, {}, true, true, true, false, true, true, false},
        {"userByAnotherWay", tagged, {}, {}, true, false, true, false, true, true, false},
        {"userWithoutVia", timeOnly, {}, {}, true, false, false, false, false, true, false},
        {"agentWithBrandAndLabel", agentTimed, u"Codex"_s, MacModelBrand::codex, true, false, false, true, true, true, true},
        {"agentBrandNoTime", message(false, u"hi"_s), std::nullopt, MacModelBrand::claude, true, false, false, false, false, false, true},
        {"agentWithNothing", message(false, u"hi"_s), std::nullopt, std::nullopt, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacThreadBubble bubble(cache);
        bubble.setMessage(c.message);
        bubble.setAgent(c.agent, c.brand);
        EXPECT_EQ(bubble.hasMeta(), c.meta);
        EXPECT_EQ(shown(bubble.metaLine()), c.meta);
        EXPECT_EQ(shown(bubble.micSymbol()), c.mic);
        EXPECT_EQ(shown(bubble.viaText()), c.via);
        EXPECT_EQ(shown(bubble.agentText()), c.label);
        EXPECT_EQ(shown(bubble.timeText()), c.time);
        EXPECT_EQ(bubble.brandIcon() != nullptr, c.brandIcon);
        EXPECT_FALSE(shown(bubble.copyButton())) << "only while the pointer is over the row";
        if (c.via) {
            EXPECT_EQ(bubble.viaText()->text(), *c.message.via);
        }
        if (c.time) {
            // The expected time is formatted with the system's locale, as 9:41 is written
            // differently from one machine to another.
            EXPECT_EQ(bubble.timeText()->text(), QLocale::system().toString(QTime(9, 41), QLocale::ShortFormat));
        }
        // Hovering brings up the line even where it has nothing of its own to show, because the
        // copy button appears with it. Leaving must restore the earlier state, so agentWithNothing
        // goes from hidden to shown and back.
        hover(&bubble, true);
        EXPECT_TRUE(shown(bubble.metaLine()));
        EXPECT_TRUE(shown(bubble.copyButton()));
        hover(&bubble, false);
        EXPECT_EQ(shown(bubble.metaLine()), c.meta);
    }
}

TEST_F(MacThreadBubbleTest, theContextMenuOffersTheFirstFourLinks)
{
    QString text = u"Links:"_s;
    // arg replaces both places marked %1, so label and address carry the same number and a mix-up
    // between links would show.
    for (int i = 1; i <= 6; ++i)
        text += u" [site %1](https://example.com/%1)"_s.arg(i);
    MacThreadBubble bubble(cache);
    bubble.setMessage(message(false, text));
    std::unique_ptr<QMenu> menu(bubble.makeContextMenu(nullptr));
    QStringList items;
    for (const QAction* action : menu->actions())
        items << (action->isSeparator() ? u"-"_s : action->text());
    EXPECT_EQ(items, (QStringList{u"Copy message"_s, u"-"_s, u"Copy link: site 1"_s, u"Copy link: site 2"_s,
                                  u"Copy link: site 3"_s, u"Copy link: site 4"_s}));
    // The separator counts as an action: 0 is the message, 1 the separator, 2 the first link, so 3
    // copies the address of site 2.
    menu->actions()[3]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"https://example.com/2"_s);
    menu->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    // Checked after the whole message was copied, which is what the bubble reports as copied.
    EXPECT_TRUE(bubble.isCopied());
}

TEST_F(MacThreadBubbleTest, accessibilityText)
{
    struct Case {
        const char* name;
        ThreadMessage message;
        QString text;
    };
    ThreadMessage twoImages = message(false, QString());
    twoImages.attachments = {block(u"image"_s, u"a"_s), block(u"image"_s, u"b"_s), block(u"file"_s, u"c"_s)};
    ThreadMessage oneImage = message(true, QString());
    oneImage.attachments = {block(u"image"_s, u"a"_s)};
    ThreadMessage delegated = message(false, u"On it"_s);
    ThreadDelegate lint;
    lint.title = u"Lint"_s;
    lint.status = u"running"_s;
    ThreadDelegate docs;
    docs.title = u"Docs"_s;
    delegated.run = ThreadRun{u"r1"_s, std::nullopt, std::nullopt, {lint, docs}};
    // Without text the images are counted, and the file block of twoImages is not among them. The
    // user's side always begins with "You: ", even when nothing follows. Tasks come after the
    // text, each as its title and, if it has one, its status: "On it" + "Lint, running" + "Docs",
    // joined by full stops.
    const Case cases[] = {
        {"text", message(false, u"Done."_s), u"Done."_s},
        {"twoImagesPlural", twoImages, u"2 images"_s},
        {"userOneImage", oneImage, u"You: 1 image"_s},
        {"emptyUser", message(true, QString()), u"You: "_s},
        {"emptyAgent", message(false, QString()), QString()},
        {"delegatedTasks", delegated, u"On it. Lint, running. Docs"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacThreadBubble::accessibilityText(c.message), c.text);
    }
    MacThreadBubble bubble(cache);
    bubble.setMessage(twoImages);
    EXPECT_EQ(bubble.imageViews().size(), 2) << "blocks of other types are not drawn";
    EXPECT_EQ(bubble.accessibleName(), u"2 images"_s) << "without text, the row carries the description";
    EXPECT_FALSE(shown(bubble.markdownView()));
}

// Views are matched by block, not by position. Going from a, b to b, c, the second view moves to
// the front, and c must not take over the view that showed a.
TEST_F(MacThreadBubbleTest, imageViewsAreKeptByBlockAcrossNewVersionsOfTheMessage)
{
    ThreadMessage first = message(false, u"Look"_s);
    first.attachments = {block(u"image"_s, u"a"_s), block(u"image"_s, u"b"_s)};
    MacThreadBubble bubble(cache);
    bubble.setMessage(first);
    const QList<MacThreadAttachmentImageView*> before = bubble.imageViews();
    ThreadMessage second = first;
    second.attachments = {block(u"image"_s, u"b"_s), block(u"image"_s, u"c"_s)};
    bubble.setMessage(second);
    const QList<MacThreadAttachmentImageView*> after = bubble.imageViews();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], before[1]) << "block b keeps its view, now first";
    EXPECT_NE(after[1], before[0]);
}

// Inline images without ref, name or size: every PNG's Base64 begins alike, yet an image added
// after another was shown (and kept in the cache) shows its own picture, and each keeps its one view
// however often the bubble is given its message again.
TEST_F(MacThreadBubbleTest, inlineImagesWithTheSameBeginningEachShowTheirOwnPicture)
{
    ThreadMessage shot = message(false, QString());
    // Appends to shot itself, so the message holds the red image alone when first set and both
    // images after the second call.
    const auto add = [&shot](const QColor& colour) {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(colour);
        ThreadContentBlock inlined;
        inlined.type = u"image"_s;
        inlined.bytes = QString::fromLatin1(encodedImage(picture, "png").toBase64());
        shot.attachments.append(inlined);
    };
    RowsPage page;
    MacThreadBubble* bubble = page.hold(new MacThreadBubble(cache));
    bubble->setImageSource({u"studio"_s, u"t1"_s, 1, std::nullopt});
    add(Qt::red);
    bubble->setMessage(shot);
    page.show();
    // Red has to be loaded before blue is added; otherwise blue could not be mistaken for a
    // picture already shown.
    ASSERT_TRUE(waitUntil([&] { return !bubble->imageViews().constFirst()->image().isNull(); }));
    add(Qt::blue);
    // Even rounds set the two images and odd rounds a text without any, so the views are dropped
    // and needed again five times. The last round is odd, which is why shot is set once more
    // afterwards.
    for (int change = 0; change < 10; ++change) {
        bubble->setImageSource({u"studio"_s, u"t1"_s, 1, std::nullopt});
        bubble->setMessage(change % 2 ? message(false, u"edited"_s) : shot);
    }
    bubble->setMessage(shot);
    // Searches the bubble's children instead of asking imageViews(), so a view left behind by an
    // earlier round would be counted too.
    const QList<MacThreadAttachmentImageView*> views = bubble->findChildren<MacThreadAttachmentImageView*>();
    ASSERT_EQ(views.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return !views[0]->image().isNull() && !views[1]->image().isNull(); }));
    // The point is the middle of the 40 by 30 picture. PNG is lossless, so the colour can be
    // compared exactly.
    EXPECT_EQ(views[0]->image().pixelColor(20, 15), QColor(Qt::red));
    EXPECT_EQ(views[1]->image().pixelColor(20, 15), QColor(Qt::blue));
}

TEST_F(MacThreadBubbleTest, aLinkLabelInTheMenuIsReadAsWritten)
{
    MacThreadBubble bubble(cache);
    bubble.setMessage(message(false, u"See [Q&A](https://example.com/qa)"_s));
    std::unique_ptr<QMenu> menu(bubble.makeContextMenu(nullptr));
    const QAction* link = menu->actions().last();
    // Qt menus take a single & as the mark of a shortcut letter and && as a plain &. Left as
    // written, "Q&A" would lose its sign and make A the shortcut.
    EXPECT_TRUE(QKeySequence::mnemonic(link->text()).isEmpty()) << "no Alt+A";
    EXPECT_EQ(link->text(), u"Copy link: Q&&A"_s) << "shown as Q&A";
}

TEST_F(MacThreadBubbleTest, delegatedTaskRowsOpenOnlyWhereTheyCan)
{
    ThreadMessage reply = message(false, u"Delegated"_s);
    ThreadDelegate withThread;
    withThread.title = u"Tests"_s;
    withThread.thread = u"t7"_s;
    withThread.provider = u"claude"_s;
    ThreadDelegate withoutThread;
    withoutThread.title = u"Docs"_s;
    reply.run = ThreadRun{u"r1"_s, std::nullopt, std::nullopt, {withThread, withoutThread}};
    MacThreadBubble bubble(cache);
    bubble.setMessage(reply);
    QSignalSpy open(&bubble, &MacThreadBubble::openDelegateRequested);
    ASSERT_EQ(bubble.delegatedRows().size(), 2);
    // A row needs both a holder that can open threads and a task that has one. The first is off
    // until set, so even the task with a thread starts disabled.
    EXPECT_FALSE(bubble.delegatedRows()[0]->isEnabled()) << "no way to open threads";
    EXPECT_EQ(bubble.delegatedBox()->accessibleName(), u"Tests, Docs"_s);
    // Applies to the rows already built, without the message being set again; the task without a
    // thread stays disabled.
    bubble.setCanOpenDelegates(true);
    EXPECT_TRUE(bubble.delegatedRows()[0]->isEnabled());
    EXPECT_FALSE(bubble.delegatedRows()[1]->isEnabled());
    EXPECT_NE(bubble.delegatedRows()[0]->findChild<MacModelIcon*>(), nullptr);
    bubble.delegatedRows()[0]->click();
    ASSERT_EQ(open.count(), 1);
    // The signal carries the whole task, so the holder can build a card from it without looking it
    // up by row.
    EXPECT_EQ(open.first().first().value<ThreadDelegate>().thread, u"t7"_s);
}
