#include "DetailFixture.h"

#include "shell/MacPageNoticeSlot.h"
#include "contentviews/MacSelectableText.h"
#include "threaddetail/MacPendingBubble.h"
#include "threaddetail/MacThreadBubble.h"

#include <QAccessible>
#include <QImage>

using namespace Qt::StringLiterals;

namespace {

// A text long enough to have a short form (29 lines).
QString longText(int n)
{
    QStringList lines;
    for (int line = 0; line < 30; ++line)
        lines << u"line %1 of message %2"_s.arg(line).arg(n);
    return lines.join(u'\n');
}

QJsonArray longMessages(int count, int first = 0)
{
    QJsonArray list;
    for (int index = first; index < first + count; ++index)
        list.append(detailjson::message(index % 2 ? u"assistant"_s : u"user"_s, longText(index), u"m%1"_s.arg(index)));
    return list;
}

QJsonArray joined(QJsonArray a, const QJsonArray& b)
{
    for (const QJsonValue& each : b)
        a.append(each);
    return a;
}

class MacThreadHistoryListTest : public DetailFixture {
protected:
    void reread(const QJsonArray& messages, const QString& status = u"idle"_s)
    {
        serve(messages, status);
        runTask(thread->load());
        settle();
    }

    bool atEnd() const { return bar().value() == bar().maximum(); }
};

TEST_F(MacThreadHistoryListTest, rowsAreKeptByIdentityAcrossReads)
{
    serve(detailjson::messages(12));
    showThread();
    EXPECT_EQ(history().rowsBuilt(), 12);
    MacThreadBubble* first = history().bubble(u"m0"_s);
    ASSERT_NE(first, nullptr);
    bar().setValue(bar().maximum() / 2);
    const int position = bar().value();

    reread(detailjson::messages(12));
    EXPECT_EQ(history().rowsBuilt(), 12) << "the same ids build nothing";
    EXPECT_EQ(history().bubble(u"m0"_s), first);
    EXPECT_EQ(bar().value(), position);

    reread(detailjson::messages(13));
    EXPECT_EQ(history().rowsBuilt(), 13);

    // A message sent from here waits as a pending row until the history shows it.
    PendingMessage sent;
    sent.id = 1;
    sent.text = u"ship it"_s;
    sent.via = u"text"_s;
    sent.seenBefore = 0;
    sent.state = PendingMessage::Sent{u"Delivered"_s};
    MacThreadModelTestPeer::addPending(*thread, sent);
    Q_EMIT thread->changed();
    reread(detailjson::messages(13));
    ASSERT_NE(history().pendingBubble(1), nullptr);
    EXPECT_EQ(history().pendingBubble(1)->objectName(), u"pending-1"_s);
    reread(joined(detailjson::messages(13), {detailjson::message(u"user"_s, u"ship it"_s, u"m13"_s)}));
    EXPECT_EQ(history().pendingBubble(1), nullptr);
    EXPECT_NE(history().bubble(u"m13"_s), nullptr);
}

TEST_F(MacThreadHistoryListTest, theLastThreeStartOpenAndTheUsersChoiceOutlivesNewMessages)
{
    serve(longMessages(10));
    showThread();
    for (int index = 0; index < 10; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(history().bubble(u"m%1"_s.arg(index))->isExpanded(), index >= 7);
    }
    EXPECT_TRUE(atEnd()) << "opens at the newest row";

    history().toggleExpand(u"m2"_s);
    history().toggleExpand(u"m9"_s);
    reread(longMessages(13));
    EXPECT_TRUE(history().bubble(u"m2"_s)->isExpanded());
    EXPECT_FALSE(history().bubble(u"m9"_s)->isExpanded()) << "folded stays folded";
    EXPECT_FALSE(history().bubble(u"m8"_s)->isExpanded()) << "pushed out of the last three";
    EXPECT_TRUE(history().bubble(u"m12"_s)->isExpanded());
}

TEST_F(MacThreadHistoryListTest, messagesArrivingAboveTheBottomAreCountedAndThePillJumpsBack)
{
    serve(detailjson::messages(20));
    showThread();
    EXPECT_TRUE(history().atBottom());
    EXPECT_FALSE(history().unreadPill()->isVisibleTo(view));

    scrollToTop();
    EXPECT_FALSE(history().atBottom());
    reread(detailjson::messages(22));
    EXPECT_EQ(history().unread(), 2);
    EXPECT_EQ(bar().value(), 0) << "no following while reading further up";
    EXPECT_TRUE(history().unreadPill()->isVisibleTo(view));
    EXPECT_EQ(history().unreadText()->text(), u"2 new"_s);
    QAccessibleInterface* pill = QAccessible::queryAccessibleInterface(history().unreadPill());
    EXPECT_EQ(pill->text(QAccessible::Name), u"2 new messages"_s);
    reread(detailjson::messages(22));
    EXPECT_EQ(history().unread(), 2) << "the same list adds nothing";

    bar().setValue(bar().maximum());
    EXPECT_EQ(history().unread(), 0);
    EXPECT_FALSE(history().unreadPill()->isVisibleTo(view));

    scrollToTop();
    reread(detailjson::messages(23));
    history().unreadPill()->click();
    settle();
    EXPECT_TRUE(atEnd());
    EXPECT_EQ(history().unread(), 0);
}

TEST_F(MacThreadHistoryListTest, atTheBottomNewMessagesAndPendingRowsKeepTheNewestInView)
{
    serve(detailjson::messages(20));
    showThread();
    reread(detailjson::messages(24));
    EXPECT_TRUE(atEnd());
    PendingMessage sending;
    sending.id = 1;
    sending.text = longText(1);
    sending.via = u"text"_s;
    MacThreadModelTestPeer::addPending(*thread, sending);
    Q_EMIT thread->changed();
    settle();
    EXPECT_TRUE(atEnd());
    EXPECT_EQ(history().unread(), 0);
}

TEST_F(MacThreadHistoryListTest, paintsNoBackgroundOfItsOwnSoThePanelsSurfaceShows)
{
    serve(detailjson::messages(3));
    showThread();
    QImage drawn(history().size(), QImage::Format_ARGB32_Premultiplied);
    const QColor surface(255, 0, 255);
    drawn.fill(surface);
    history().render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // Beside the rows, in the padding on their left, and below the last one.
    EXPECT_EQ(drawn.pixelColor(2, drawn.height() / 3), surface);
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() - 4), surface);
}

TEST_F(MacThreadHistoryListTest, aReplyThatWrapsShowsEveryLine)
{
    serve({detailjson::message(u"user"_s, u"The build fails on the runner. Find out why."_s, u"m1"_s),
           detailjson::message(u"assistant"_s, u"A stale cache breaks it. Clearing it needs your approval."_s, u"m2"_s)});
    host.resize(408, 600);
    showThread();
    for (const QString& id : {u"m1"_s, u"m2"_s}) {
        SCOPED_TRACE(id.toStdString());
        MacThreadBubble* bubble = history().bubble(id);
        ASSERT_NE(bubble, nullptr);
        for (const MacSelectableText* text : bubble->findChildren<MacSelectableText*>()) {
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "a line is cut off";
            EXPECT_GT(text->width(), 0);
        }
    }
}

TEST_F(MacThreadHistoryListTest, readingFirstThenTheEmptyState)
{
    openThread();
    view = new MacThreadDetailView(thread.get(), {}, nullptr, nullptr, clock, clock);
    host.layout()->addWidget(view);
    EXPECT_TRUE(history().loadingRow()->isVisibleTo(view)) << "before the first read";
    EXPECT_FALSE(history().emptyState()->isVisibleTo(view));

    showOpened();  // the view already made is shown, and reads
    EXPECT_FALSE(history().loadingRow()->isVisibleTo(view));
    EXPECT_TRUE(history().emptyState()->isVisibleTo(view));
    EXPECT_EQ(history().emptySymbol()->symbol(), u"text.bubble"_s);
    EXPECT_EQ(history().emptyText()->text(), u"No messages yet."_s);
}

TEST_F(MacThreadHistoryListTest, fromSixtyOneMessagesRowsAreBuiltNearTheViewOnly)
{
    serve(detailjson::messages(200));
    showThread();
    EXPECT_LT(history().rowsBuilt(), 60);
    EXPECT_NE(history().bubble(u"m199"_s), nullptr);
    EXPECT_EQ(history().bubble(u"m0"_s), nullptr);
    const int built = history().rowsBuilt();
    reread(detailjson::messages(200));
    EXPECT_EQ(history().rowsBuilt(), built);

    scrollToTop();
    settle();
    EXPECT_NE(history().bubble(u"m0"_s), nullptr);
}

// A running workspace thread that offers to interrupt its turn.
class MacThreadHistoryStop : public MacThreadHistoryListTest {
protected:
    void SetUp() override
    {
        hub.on("GET", u"/v1/z5/detail"_s)
            .reply(HubReply::json(QJsonObject{{u"origin"_s, u"studio"_s},
                                              {u"thread"_s, u"z5:t9"_s},
                                              {u"status"_s, u"running"_s},
                                              {u"actions"_s, QJsonArray{u"interrupt"_s}}}));
        serve(detailjson::messages(2), u"running"_s);
        showThread(threadCard(u"z5:t9"_s));
        ASSERT_TRUE(waitUntil([this] { return thread->canInterrupt(); }));
        settle();
    }

    qsizetype interrupts() const { return hub.requests("POST", u"/v1/z5/action"_s).size(); }
};

TEST_F(MacThreadHistoryStop, stopAsksFirstAndOnlyTheSheetsConfirmationInterrupts)
{
    ASSERT_TRUE(history().runningRow()->isVisibleTo(view));
    ASSERT_TRUE(history().stopButton()->isVisibleTo(view));
    EXPECT_EQ(history().stopButton()->toolTip(), u"Stop current turn"_s);

    history().stopButton()->click();
    ASSERT_TRUE(panel.sheet());
    EXPECT_EQ(panel.sheet()->title, u"Stop this turn?"_s);
    EXPECT_TRUE(panel.sheet()->destructive);
    panel.cancelSheet();
    advance(1);
    EXPECT_EQ(interrupts(), 0);

    hub.on("POST", u"/v1/z5/action"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    history().stopButton()->click();
    panel.commit(panel.sheet()->id, clock.wallTime());
    ASSERT_TRUE(waitUntil([this] { return interrupts() == 1; }));
    const QJsonObject body = QJsonDocument::fromJson(hub.requests("POST", u"/v1/z5/action"_s).first().body).object();
    EXPECT_EQ(body.value(u"action"_s).toString(), u"interrupt"_s);
    EXPECT_TRUE(body.value(u"confirmed"_s).toBool());
}

TEST_F(MacThreadHistoryStop, aFailedInterruptShowsTheCleanedErrorAsTheActionNotice)
{
    hub.on("POST", u"/v1/z5/action"_s).reply(HubReply::error(500, u"boom"_s, u"\x1B[31mno\x1B[0m luck"_s));
    history().stopButton()->click();
    panel.commit(panel.sheet()->id, clock.wallTime());
    ASSERT_TRUE(waitUntil([this] { return thread->actionNotice().has_value(); }));
    EXPECT_FALSE(thread->actionNotice()->contains(QChar(0x1B)));
    EXPECT_TRUE(thread->actionNotice()->endsWith(u" luck"_s)) << qPrintable(*thread->actionNotice());
    EXPECT_TRUE(view->actionNotice()->text().has_value());
}

}  // namespace
