#include "DetailFixture.h"

#include "shell/MacPageNoticeSlot.h"
#include "threaddetail/MacPendingBubble.h"
#include "threaddetail/MacThreadBubble.h"

#include <QAccessible>
#include <QLayout>

#include <utility>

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

    // The column of message rows, in message order; none before the newest message has its bubble.
    QWidget* messageRows() const
    {
        const MacThreadBubble* newest = history().bubble(thread->messages().constLast().id);
        return newest ? newest->parentWidget() : nullptr;
    }

    // The position among the messages of the row at the top of the view when the history is
    // scrolled to `value`, and how far the row's top lies above or below the view's top.
    std::pair<int, int> rowAtTop(int value) const
    {
        const QWidget* rows = messageRows();
        QLayout* layout = rows->layout();
        for (int index = 0; index < layout->count(); ++index) {
            const QWidget* row = layout->itemAt(index)->widget();
            if (rows->y() + row->geometry().bottom() >= value)
                return {index, rows->y() + row->y() - value};
        }
        return {-1, 0};
    }

    // Scrolls up `step` at a time, as far as it goes.
    void scrollUpToTheOldest(int step)
    {
        for (int steps = 0; bar().value() > 0 && steps < 1000; ++steps) {
            const int target = std::max(bar().value() - step, 0);
            const auto [row, offset] = rowAtTop(target);
            bar().setValue(target);
            settle();
            // The rows come into view built, and the row scrolled to stays where the user put it
            // while it and those around it are built: however many turns of the event loop that
            // takes.
            ASSERT_TRUE(waitUntil([&] {
                return placeholdersInView() == 0 && rowAtTop(bar().value()) == std::make_pair(row, offset);
            })) << "scrolled to " << target << ", at " << bar().value() << " of " << bar().maximum() << ", "
                << placeholdersInView() << " placeholders in view, the row at the top "
                << rowAtTop(bar().value()).first << " at " << rowAtTop(bar().value()).second;
            ASSERT_FALSE(history().atBottom()) << "snapped back to the newest row from " << target;
        }
        EXPECT_EQ(bar().value(), 0);
        EXPECT_NE(history().bubble(u"m0"_s), nullptr);
    }

    // Message rows not built yet that the user would see.
    int placeholdersInView() const
    {
        QWidget* viewport = history().scrollArea()->viewport();
        const QWidget* rows = messageRows();
        if (!rows)
            return -1;
        int seen = 0;
        for (QWidget* row : rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect frame(row->mapTo(viewport, QPoint(0, 0)), row->size());
            if (!qobject_cast<MacThreadBubble*>(row) && row->isVisible() && frame.intersects(viewport->rect()))
                ++seen;
        }
        return seen;
    }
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
    reread(detailjson::messages(22, 3));
    EXPECT_EQ(history().unread(), 5) << "three new ids in a list of the same length";
    EXPECT_EQ(history().unreadText()->text(), u"5 new"_s);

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

// Where the lazy rows start, and what a thread of either size builds when opened.
TEST_F(MacThreadHistoryListTest, sixtyMessagesBuildEveryRowAndSixtyOneBuildOnlyNearTheView)
{
    struct Case {
        const char* name;
        int messages;
        bool everyRow;
    };
    for (const Case& c : {Case{"sixty", 60, true}, Case{"sixtyOne", 61, false}}) {
        SCOPED_TRACE(c.name);
        delete view;
        view = nullptr;
        serve(detailjson::messages(c.messages));
        showThread();
        EXPECT_EQ(history().rowsBuilt() == c.messages, c.everyRow) << history().rowsBuilt();
        EXPECT_TRUE(atEnd());
        EXPECT_EQ(placeholdersInView(), 0);
        EXPECT_NE(history().bubble(u"m%1"_s.arg(c.messages - 1)), nullptr);
    }
}

// A long thread opened in a panel already on screen, read before its page is made or after.
TEST_F(MacThreadHistoryListTest, aLongThreadOpenedInAShownPanelBuildsOnlyNearTheView)
{
    for (const bool readFirst : {true, false}) {
        SCOPED_TRACE(readFirst ? "readFirst" : "readOnShow");
        delete view;
        view = nullptr;
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        serve(detailjson::messages(200));
        openThread();
        if (readFirst)
            runTask(thread->load());
        showOpened();
        EXPECT_LT(history().rowsBuilt(), 60);
        EXPECT_TRUE(atEnd());
        EXPECT_EQ(placeholdersInView(), 0);
    }
}

// Scrolling up through a long thread by wheel notches, half screens and long drags of the bar: the
// rows coming into view are built before they are seen, the row scrolled to stays put, the view
// never snaps back to the newest row, and the oldest is reached.
TEST_F(MacThreadHistoryListTest, scrollingUpBuildsTheOlderRowsAsTheyComeIntoView)
{
    struct Case {
        const char* name;
        double screens;
    };
    for (const Case& c : {Case{"wheelNotch", 0.2}, Case{"halfScreen", 0.5}, Case{"drag", 3}}) {
        SCOPED_TRACE(c.name);
        delete view;
        view = nullptr;
        serve(detailjson::messages(200));
        showThread();
        scrollUpToTheOldest(int(history().scrollArea()->viewport()->height() * c.screens));
        if (HasFatalFailure())
            return;
    }
}

// A long thread still follows its newest message at the bottom, and a read of the same ids keeps
// the place of a reader further up.
TEST_F(MacThreadHistoryListTest, aLongThreadFollowsTheNewestAndKeepsTheReadersPlace)
{
    serve(detailjson::messages(200));
    showThread();
    reread(detailjson::messages(202));
    EXPECT_TRUE(atEnd());
    EXPECT_NE(history().bubble(u"m201"_s), nullptr);
    EXPECT_EQ(placeholdersInView(), 0);
    EXPECT_EQ(history().unread(), 0);

    bar().setValue(bar().maximum() / 2);
    settle();
    const int place = bar().value();
    const int built = history().rowsBuilt();
    ASSERT_EQ(placeholdersInView(), 0);
    reread(detailjson::messages(202));
    EXPECT_EQ(bar().value(), place);
    EXPECT_EQ(history().rowsBuilt(), built) << "the same ids build nothing";
    EXPECT_EQ(placeholdersInView(), 0);
}

// Rows that wrap (prose, code, a table) get the whole height their width needs.
TEST_F(MacThreadHistoryListTest, everyRowGetsTheHeightItsWidthNeeds)
{
    QJsonArray messages = detailjson::messages(6);
    messages.append(detailjson::message(
        u"assistant"_s,
        u"The tokenizer closes the outer cell early, so nested tables end one cell too soon. The fix:\n\n"
        "```cpp\nif (depth > 0)\n    return cell;\n```\n\n"
        "| case | before | after |\n|---|---|---|\n| nested | fails | passes |\n| flat | passes | passes |"_s,
        u"m6"_s));
    serve(messages);
    showThread();
    for (const ThreadMessage& message : thread->messages()) {
        SCOPED_TRACE(qPrintable(message.id));
        const MacThreadBubble* row = history().bubble(message.id);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->hasHeightForWidth());
        EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
    }
}

TEST_F(MacThreadHistoryListTest, theSurfaceBelowShowsThroughAroundTheRows)
{
    serve(detailjson::messages(2));
    showThread();
    const QColor ground(200, 30, 40);
    QImage image(history().size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    history().render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Below the two rows, which stand at the top.
    EXPECT_EQ(image.pixelColor(history().width() / 2, history().height() - 8), ground);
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
    EXPECT_EQ(*thread->actionNotice(), u"Hub error 500: no luck"_s) << "no colour sequence nor what is left of one";
    EXPECT_TRUE(view->actionNotice()->text().has_value());
}

}  // namespace

// Two messages of one id each keep a bubble of their own, in their places, however often the thread
// changes (each keystroke in the composer is a change) and is read again.
TEST_F(MacThreadHistoryListTest, messagesSharingAnIdKeepABubbleEach)
{
    QJsonArray messages = detailjson::messages(3);
    QJsonObject twin = messages[2].toObject();
    twin.insert(u"id"_s, u"m1"_s);
    twin.insert(u"text"_s, u"The other m1"_s);
    messages[2] = twin;
    serve(messages);
    showThread();
    for (const QString& draft : {u"h"_s, u"he"_s, u"hel"_s, u"hell"_s, u"hello"_s})
        thread->setDraft(draft);
    reread(messages);
    QStringList shown;
    for (const MacThreadBubble* bubble : history().findChildren<MacThreadBubble*>())
        shown.append(bubble->displayedText());
    EXPECT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.last(), u"The other m1"_s);
    EXPECT_EQ(history().rowsBuilt(), 3);
}
