/*
 * Runs the whole threads page against a scripted hub and checks rows, list states, notices, focus
 * and the requests sent. A test first sets what the hub will answer, page by page through cursors,
 * then shows the page and acts on it by click, key or direct call. Replies arrive through the
 * event loop, so a test waits or settles before it reads the page. Counts of requests show what
 * was read, and a held reply freezes a load so that the state during it can be checked.
 */
#include "threadlist/MacThreadsPage.h"

#include "ThreadsPageFixture.h"
#include "design/MacButton.h"
#include "shell/MacPageNotice.h"
#include "threadlist/MacThreadFilterBar.h"
#include "threadlist/MacThreadList.h"
#include "threadlist/MacThreadListModel.h"
#include "threadlist/MacThreadListStates.h"
#include "threadlist/detail/LoadOlderButton.h"
#include "threadlist/detail/ThreadsSearchField.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace pagejson;

namespace {

// The time of the newest row. Others subtract from it, so a smaller value means an older thread.
constexpr double At = 1'699'999'000;

class MacThreadsPageTest : public ThreadsPageFixture {
protected:
    // Reads the page's model, so it gives the rows left after the search and the agent filter, in
    // list order, and not what the hub served.
    QStringList listed() const
    {
        QStringList threads;
        for (const MacThreadRow& row : pageView->listModel()->rows())
            threads.append(row.session.thread);
        return threads;
    }
    // Keeps the order of the page's notices, which lets a test check which one comes first.
    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const MacPageNotice* notice : pageView->notices())
            texts.append(notice->text());
        return texts;
    }
    // Counts since the start of the test, so a second pin is awaited as 2 and not as 1.
    qsizetype inboxPosts(const QString& action) const { return hub.requests("POST", QString(u"/v1/inbox/"_s + action)).size(); }
    // Takes the last request without checking that there is one, so a caller has to wait for the
    // post first.
    QJsonObject lastPost(const QString& action) const
    {
        return QJsonDocument::fromJson(hub.requests("POST", QString(u"/v1/inbox/"_s + action)).last().body).object();
    }
};

}  // namespace

TEST_F(MacThreadsPageTest, listsRowsUnderTheTesterAndLoadsOlderOnRequest)
{
    // The cursor c1 handed out here is the one the next line answers to. That second page hands
    // out none, so the history ends after two pages.
    serveThreads({row(u"t1"_s, At), row(u"t2"_s, At - 10)}, u"c1"_s);
    serveThreads({row(u"t3"_s, At - 20)}, {}, u"c1"_s);
    startModels();
    pageView = new MacThreadsPage(model.get(), threads.get(), attention.get());
    // The page is put together by hand here so that the tester is attached before the page is
    // shown and sees the rows of the first load arrive.
    QAbstractItemModelTester tester(pageView->listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    host.layout()->addWidget(pageView);
    host.show();
    ASSERT_TRUE(waitUntil([&] { return threads->history().loaded(); }));
    settle();

    EXPECT_EQ(listed(), (QStringList{u"t1"_s, u"t2"_s}));
    EXPECT_TRUE(pageView->list()->isVisibleTo(&host));
    EXPECT_EQ(pageView->states()->state(), MacThreadListStates::State::none);
    LoadOlderButton* older = pageView->loadOlderButton();
    ASSERT_TRUE(older->isVisibleTo(&host));
    EXPECT_EQ(older->text(), u"Load older"_s);

    // Keeps the hub's next answer back, which leaves the button in its loading state until
    // releaseHeld.
    holdNextThreads = true;
    QTest::mouseClick(older, Qt::LeftButton);
    ASSERT_TRUE(hub.waitForHeld(1));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(older->isLoading());
    EXPECT_EQ(older->text(), u"Loading older…"_s);
    EXPECT_FALSE(older->isEnabled());
    hub.releaseHeld();
    settle();
    EXPECT_EQ(listed(), (QStringList{u"t1"_s, u"t2"_s, u"t3"_s}));
    // The page just read gave no further cursor, so there is nothing older to ask for.
    EXPECT_FALSE(older->isVisibleTo(&host));

    // Searching narrows the rows in place; a search for nothing shows the no-match state.
    pageView->searchField()->field()->setText(u"t2"_s);
    // Setting a line edit's text from code does not count as an edit, so the signal that typing
    // would cause is sent by hand.
    Q_EMIT pageView->searchField()->textEdited(u"t2"_s);
    settle();
    EXPECT_EQ(threads->query(), u"t2"_s);
    EXPECT_EQ(listed(), (QStringList{u"t2"_s}));
    // Set on the model and not in the field. The message below quotes the query with its outer
    // spaces as they were given.
    threads->setQuery(u"  nothing  "_s);
    settle();
    EXPECT_EQ(pageView->states()->texts(), (QStringList{u"No sessions match “  nothing  ”."_s}));
    EXPECT_EQ(pageView->states()->buttons(), (QStringList{u"Clear search"_s}));
    QTest::mouseClick(pageView->states()->button(u"Clear search"_s), Qt::LeftButton);
    settle();
    EXPECT_TRUE(threads->query().isEmpty());
    EXPECT_EQ(pageView->searchField()->field()->text(), QString());
    EXPECT_EQ(listed().size(), 3);
}

// A failed older page keeps the rows with its error and Retry below them; while the older page
// loads again Retry waits.
TEST_F(MacThreadsPageTest, retryOfAFailedOlderPageWaitsWhileTheOlderPageLoads)
{
    serveThreads({row(u"t1"_s, At), row(u"t2"_s, At - 10)}, u"c1"_s);
    serveThreads({row(u"t3"_s, At - 20)}, {}, u"c1"_s);
    showPage();
    // Makes the read of the older page fail while the first page is already listed.
    threadsFailure = HubReply::error(500, u"down"_s, u"History is down"_s);
    QTest::mouseClick(pageView->loadOlderButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return threads->history().error().has_value(); }));
    settle();
    EXPECT_EQ(listed(), (QStringList{u"t1"_s, u"t2"_s}));
    auto* retry = pageView->findChild<MacButton*>(u"history-retry"_s);
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isEnabled());

    // The next read may succeed again, but it is held, so the old error and the running load exist
    // at the same time.
    threadsFailure.reset();
    holdNextThreads = true;
    QTest::mouseClick(pageView->loadOlderButton(), Qt::LeftButton);
    ASSERT_TRUE(hub.waitForHeld(1));
    // The request reaching the hub does not prove that the history has marked itself as loading,
    // so both are awaited.
    ASSERT_TRUE(waitUntil([&] { return threads->history().loadingMore(); }));
    QCoreApplication::processEvents();
    // Looked up again instead of reusing the pointer, because the page may have rebuilt its notice
    // in between.
    retry = pageView->findChild<MacButton*>(u"history-retry"_s);
    ASSERT_NE(retry, nullptr) << "the error stays until the older page answers";
    EXPECT_FALSE(retry->isEnabled());
    hub.releaseHeld();
    settle();
    EXPECT_EQ(listed(), (QStringList{u"t1"_s, u"t2"_s, u"t3"_s}));
    // Success takes the error away together with its button.
    EXPECT_EQ(pageView->findChild<MacButton*>(u"history-retry"_s), nullptr);
}

TEST_F(MacThreadsPageTest, pagesHiddenAgentBatchesByItselfThreeTimesAtMost)
{
    // Two agent threads per page, which the default filter hides. Five more pages follow in a
    // chain from c1 on, more than the page may fetch by itself, so it is the limit that stops it
    // and not the end of the history.
    serveThreads(agentRows(0, 2, At), u"c1"_s);
    for (int batch = 1; batch <= 5; ++batch)
        serveThreads(agentRows(batch * 10, 2, At - batch * 100), u"c%1"_s.arg(batch + 1), u"c%1"_s.arg(batch));
    showPage();
    // One read for the first page and three automatic ones.
    ASSERT_TRUE(waitUntil([&] { return threadReads() == 4; }));
    settle();
    // Gives a fifth read 300 milliseconds to turn up; the expectation is that the wait runs out.
    EXPECT_FALSE(spinUntil([&] { return threadReads() > 4; }, std::chrono::milliseconds(300)));
    EXPECT_EQ(pageView->autoPagedAgentBatches(), MacThreadsPage::MostAutoPagedBatches);
    // The 8 is four pages of two rows, the same number the hidden-agents text reports.
    EXPECT_EQ(pageView->autoPageKey(), u"8-0-hideAgents-true"_s);
    EXPECT_EQ(pageView->states()->state(), MacThreadListStates::State::hiddenAgents);
    EXPECT_EQ(pageView->states()->texts(), (QStringList{u"No main threads here."_s, u"8 AI-created agent threads are hidden."_s}));
    // The fourth page still handed out a cursor, so older threads can be asked for by hand.
    EXPECT_TRUE(pageView->loadOlderButton()->isVisibleTo(&host));

    // Showing the agent threads pages nothing more; a new archive filter allows three more batches.
    QTest::mouseClick(pageView->states()->button(u"Show agent threads"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(threads->agentFilter(), AgentThreadFilter::onlyAgents);
    EXPECT_EQ(listed().size(), 8);
    EXPECT_FALSE(spinUntil([&] { return threadReads() > 4; }, std::chrono::milliseconds(300)));
    // The agents have to be hidden again before the archive filter changes, since showing them
    // stopped the automatic paging.
    threads->setAgentFilter(AgentThreadFilter::hideAgents);
    runTask(threads->history().setFilter(MacThreadHistoryModel::ArchiveFilter::all));
    // The four reads from before, one for the first page under the new filter and three automatic
    // ones make eight.
    ASSERT_TRUE(waitUntil([&] { return threadReads() == 8; }));
    settle();
    EXPECT_EQ(pageView->autoPagedAgentBatches(), MacThreadsPage::MostAutoPagedBatches);
}

TEST_F(MacThreadsPageTest, automaticPagingStopsWhenAMainThreadShows)
{
    // The first page holds agents alone, the second brings a main thread. The third is there to be
    // left unread.
    serveThreads(agentRows(0, 2, At), u"c1"_s);
    serveThreads({row(u"main"_s, At - 50)}, u"c2"_s, u"c1"_s);
    serveThreads(agentRows(20, 2, At - 200), u"c3"_s, u"c2"_s);
    showPage();
    ASSERT_TRUE(waitUntil([&] { return listed() == QStringList{u"main"_s}; }));
    EXPECT_FALSE(spinUntil([&] { return threadReads() > 2; }, std::chrono::milliseconds(300)));
    // One batch was fetched on top of the first page, well under the limit, so the visible main
    // thread ended the paging.
    EXPECT_EQ(pageView->autoPagedAgentBatches(), 1);

    // A search or another agent filter never pages by itself.
    EXPECT_EQ(MacThreadsPage::autoPageKey(12, 0, AgentThreadFilter::hideAgents, true), u"12-0-hideAgents-true"_s);
}

TEST_F(MacThreadsPageTest, rowActionsGoThroughTheInboxAndFailuresBecomeTheNotice)
{
    SessionCard shown;
    serveThreads({row(u"t1"_s, At, u"Title"_s, {{u"pinned"_s, true}})});
    hub.on("POST", u"/v1/inbox/pin"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    hub.on("POST", u"/v1/inbox/snooze"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    // The refusal carries a direction override, so the test also shows that the hub's text is
    // cleaned before it is displayed.
    hub.on("POST", u"/v1/inbox/settle"_s).reply(HubReply::error(409, u"busy"_s, u"Can\u2019t settle\u202E now"_s));
    showPage();
    ASSERT_EQ(listed(), QStringList{u"t1"_s});
    // A copy of the card, which stays pinned even after the history is read again. Both calls of
    // togglePin use it.
    shown = pageView->listModel()->row(0).session;
    ASSERT_TRUE(shown.pinned);

    // Pin sends the opposite of the card as drawn, then reads the history again.
    qsizetype reads = threadReads();
    pageView->togglePin(shown);
    ASSERT_TRUE(waitUntil([&] { return threadReads() > reads; }));
    EXPECT_EQ(lastPost(u"pin"_s), (QJsonObject{{u"origin"_s, u"studio"_s}, {u"thread"_s, u"t1"_s}, {u"pinned"_s, false}}));

    // Snooze's hour counts from the click.
    reads = threadReads();
    // The clock is read on both sides of the call because the exact moment is unknown. A snooze
    // made between 1000.0 and 1000.5 seconds must end between 4600.0 and 4600.5.
    const double before = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    pageView->snooze(shown);
    const double after = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    ASSERT_TRUE(waitUntil([&] { return inboxPosts(u"snooze"_s) == 1; }));
    const double until = lastPost(u"snooze"_s).value(u"until"_s).toDouble();
    EXPECT_GE(until, before + 3600);
    EXPECT_LE(until, after + 3600);
    // Waits for the reread that follows a snooze, so that it cannot be counted against Settle
    // below.
    ASSERT_TRUE(waitUntil([&] { return threadReads() > reads; }));
    settle();

    // A failing Settle shows its cleaned text and reads nothing again; Close takes the notice away.
    reads = threadReads();
    pageView->settle(shown);
    ASSERT_TRUE(waitUntil([&] { return attention->actionNotice().has_value(); }));
    settle();
    EXPECT_FALSE(attention->actionNotice()->contains(QChar(0x202E)));
    EXPECT_TRUE(attention->actionNotice()->contains(u"Can\u2019t settle now"_s)) << attention->actionNotice()->toStdString();
    // The refused action changed nothing on the hub, so the count must equal the one taken just
    // before it.
    EXPECT_EQ(threadReads(), reads);
    EXPECT_EQ(noticeTexts(), QStringList{*attention->actionNotice()});
    auto* close = pageView->findChild<MacButton*>(u"threads-notice-close"_s);
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    settle();
    EXPECT_FALSE(attention->actionNotice());
    EXPECT_TRUE(noticeTexts().isEmpty());

    // A new action clears an old notice when it starts.
    attention->setActionNotice(u"Old"_s);
    pageView->togglePin(shown);
    ASSERT_TRUE(waitUntil([&] { return inboxPosts(u"pin"_s) == 2; }));
    EXPECT_FALSE(attention->actionNotice());
}

TEST_F(MacThreadsPageTest, aPairingChangeLoadsAgainAndTheTaskEndsWithThePage)
{
    serveThreads({row(u"t1"_s, At)});
    showPage();
    // Reads of the machines serve as the sign that the new pairing was acted on.
    const qsizetype machines = machineReads();
    runTask(model->pair(hubPairing(u"token-2"_s)));
    // The history was already loaded under the old pairing, so loaded alone could be true too
    // early; a new machine read is required as well.
    ASSERT_TRUE(waitUntil([&] { return machineReads() > machines && threads->history().loaded(); }));
    settle();
    EXPECT_EQ(listed(), QStringList{u"t1"_s});

    // Once the page is gone, a pairing change leaves the history to others.
    delete pageView;
    // The pointer is cleared because the page was deleted by hand and must not be used again.
    pageView = nullptr;
    const qsizetype afterPage = machineReads();
    runTask(model->pair(hubPairing(u"token-3"_s)));
    // One further machine read is allowed, as pairing may cause it without the page. A second one
    // would mean that the page's task is still running.
    EXPECT_FALSE(spinUntil([&] { return machineReads() > afterPage + 1; }, std::chrono::milliseconds(300)));
    // The new pairing dropped the loaded history, and with the page gone nothing loads it again.
    EXPECT_FALSE(threads->history().loaded());
}

TEST_F(MacThreadsPageTest, openingARowAndComingBackPutsTheCursorInTheSearch)
{
    serveThreads({row(u"t1"_s, At)});
    // Makes the threads page the place that goBack returns to.
    panel.state.open(MacPanelPage::threads);
    showPage();
    QLineEdit* search = pageView->searchField()->field();

    pageView->openThread(pageView->listModel()->row(0).session);
    EXPECT_EQ(threads->selected()->thread, u"t1"_s);
    EXPECT_EQ(panel.state.page(), MacPanelPage::thread);
    // Moves the focus off the search field first, so that finding it there afterwards is the work
    // of goBack.
    pageView->setFocus();
    panel.state.goBack();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.state.focusID(), u"threads-search"_s);
    EXPECT_EQ(host.focusWidget(), search);

    // The page rebuilt for the threads page takes the request as it comes on screen.
    delete pageView;
    // The focus request is still standing in the panel state, so a page built after it was made
    // has to pick it up as well.
    pageView = new MacThreadsPage(model.get(), threads.get(), attention.get());
    host.layout()->addWidget(pageView);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.focusWidget(), pageView->searchField()->field());

    // Coming back from the new-thread page asks for "threads", which the page leaves alone.
    pageView->setFocus();
    pageView->startThread();
    EXPECT_EQ(panel.state.page(), MacPanelPage::newThread);
    panel.state.goBack();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.state.focusID(), u"threads"_s);
    EXPECT_NE(host.focusWidget(), pageView->searchField()->field());
}

// The panel replaces the page with the open thread as soon as the page asks, while the row's list
// is still handling the click or key that asked: it must not be deleted under it.
TEST_F(MacThreadsPageTest, aClickOrKeyOnARowOpensItsThreadEvenWhenOpeningDeletesThePage)
{
    serveThreads({row(u"t1"_s, At), row(u"t2"_s, At - 10)});
    struct Case {
        const char* name;
        std::function<void(MacThreadRowsView*, const QRect&)> act;
    };
    // Both cases aim at the second row, so opening the first one by default would be noticed.
    const Case cases[] = {
        {"click", [](MacThreadRowsView* rows, const QRect& second) {
             QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, second.center());
         }},
        {"returnKey", [](MacThreadRowsView* rows, const QRect&) {
             // Return acts on the current row, which a click would have chosen by itself.
             rows->setCurrentIndex(rows->model()->index(1, 0));
             QTest::keyClick(rows, Qt::Key_Return);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shown anew for each case, because the case before deleted its page.
        showPage();
        MacThreadRowsView* rows = pageView->findChild<MacThreadRowsView*>();
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->model()->rowCount(), 2);
        QString opened;
        // Stands in for the panel. Deleting the page also deletes the rows view that is sending
        // this signal, so the view must not be in the middle of its own event handling at that
        // moment.
        QObject::connect(rows, &MacThreadRowsView::openRequested, pageView, [&](int row) {
            // Read before the delete, because the model is reached through the page.
            opened = pageView->listModel()->row(row).session.thread;
            delete pageView;
            pageView = nullptr;
        });
        c.act(rows, rows->visualRect(rows->model()->index(1, 0)));
        // The request may come after the click or key has been handled, so the event loop runs
        // until the page is gone.
        EXPECT_TRUE(waitUntil([&] { return pageView == nullptr; }));
        EXPECT_EQ(opened, u"t2"_s);
    }
}

TEST_F(MacThreadsPageTest, refreshRunsOnceUntilAllThreeReadsEnd)
{
    serveThreads({row(u"t1"_s, At)});
    showPage();
    MacButton* refresh = pageView->refreshButton();
    ASSERT_TRUE(refresh->isEnabled());
    const qsizetype inbox = inboxReads();
    // Holding this one answer keeps the refresh unfinished, even when its other reads are done.
    hub.on("GET", u"/v1/inbox"_s).reply(HubReply::json(attentionjson::inbox({})).held());
    pageView->refreshNow();
    // Called while the first refresh is still running, so it must be dropped and not queued.
    pageView->refreshNow();
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_TRUE(pageView->refreshing());
    EXPECT_FALSE(refresh->isEnabled());
    // One inbox read is expected from the first call; the wait looks for a second.
    EXPECT_FALSE(spinUntil([&] { return inboxReads() > inbox + 1; }, std::chrono::milliseconds(200)));
    hub.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !pageView->refreshing(); }));
    settle();
    EXPECT_TRUE(refresh->isEnabled());
    // Counted again after the end, which would show a second refresh that had merely been put off.
    EXPECT_EQ(inboxReads(), inbox + 1);
}

TEST_F(MacThreadsPageTest, listAreaStatesAndNotices)
{
    // No threads are served beforehand, so the page starts from an empty history.
    showPage();
    MacThreadListStates* states = pageView->states();
    // Nothing fetched: no threads, with Start since the machine can start threads.
    ASSERT_TRUE(waitUntil([&] { return threads->canStart(); }));
    settle();
    EXPECT_TRUE(pageView->newThreadButton()->isVisibleTo(&host));
    EXPECT_EQ(states->texts(), QStringList{u"No threads."_s});
    EXPECT_EQ(states->buttons(), QStringList{u"Start a thread"_s});
    // Start sits 2 points further below the title than the state's spacing of 8.
    const QWidget* title = states->findChild<QWidget*>(u"threads-state-title"_s);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A title ending at
    // row 19 with the button at 30 leaves 30 - 19 - 1 = 10, the spacing of 8 plus 2.
    EXPECT_EQ(states->button(u"Start a thread"_s)->mapTo(states, QPoint()).y() - title->geometry().bottom() - 1, 10);
    QTest::mouseClick(states->button(u"Start a thread"_s), Qt::LeftButton);
    EXPECT_EQ(panel.state.page(), MacPanelPage::newThread);

    // The archived filter has its own words and no Start.
    runTask(threads->history().setFilter(MacThreadHistoryModel::ArchiveFilter::archived));
    settle();
    EXPECT_EQ(states->texts(), QStringList{u"No archived threads."_s});
    EXPECT_TRUE(states->buttons().isEmpty());

    // A history error without rows stands above the list area, which then shows nothing.
    threadsFailure = HubReply::error(500, u"down"_s, u"History is down"_s);
    runTask(threads->history().refresh());
    settle();
    // Stops the test here if there is no error, since the next line dereferences it.
    ASSERT_TRUE(threads->history().error());
    EXPECT_EQ(noticeTexts(), QStringList{*threads->history().error()});
    EXPECT_EQ(states->state(), MacThreadListStates::State::none);
    EXPECT_TRUE(pageView->findChild<MacButton*>(u"history-retry"_s)->isEnabled());

    // Agent threads only, with none: the way back.
    threadsFailure.reset();
    serveThreads({row(u"main"_s, At)});
    // Retry brings in one main thread. The filter set next hides it, so the list is empty although
    // the history is not.
    runTask(threads->history().retry());
    threads->setAgentFilter(AgentThreadFilter::onlyAgents);
    settle();
    EXPECT_TRUE(noticeTexts().isEmpty());
    EXPECT_EQ(states->texts(), QStringList{u"No AI agent threads."_s});
    QTest::mouseClick(states->button(u"Back to main threads"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(threads->agentFilter(), AgentThreadFilter::hideAgents);
    EXPECT_EQ(listed(), QStringList{u"main"_s});

    // The hub unreachable: its notice heads the page and the rows stay.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::status(503));
    runTask(model->refresh(true));
    settle();
    ASSERT_FALSE(model->reachable());
    // Asking with value(0) gives an empty string when there is no notice, so the check fails
    // instead of reading past the end.
    EXPECT_EQ(noticeTexts().value(0), u"Hub unavailable"_s);
    EXPECT_EQ(listed(), QStringList{u"main"_s});

    // Without rows it shows no "No threads." while the hub is out of reach.
    serveThreads({});
    runTask(threads->history().refresh());
    settle();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(states->state(), MacThreadListStates::State::none);
}

TEST_F(MacThreadsPageTest, noMatchOffersTheMatchingAgentThreads)
{
    // No query below matches the main thread's title, so under the default filter the list is
    // empty each time and the offer depends on the hidden agents alone.
    serveThreads({row(u"main"_s, At, u"Release"_s), row(u"thread:subagent:1"_s, At - 1, u"Deploy one"_s),
                  row(u"thread:subagent:2"_s, At - 2, u"Deploy two"_s), row(u"thread:subagent:3"_s, At - 3, u"Other"_s)});
    showPage();
    struct Case {
        const char* name;
        QString query;
        QStringList texts;
        QStringList buttons;
    };
    // "Other" matches one agent and "Deploy" two, which covers singular and plural on the button.
    // The case with two comes last because its button is clicked after the loop.
    const Case cases[] = {
        {"none", u"zzz"_s, {u"No sessions match “zzz”."_s}, {u"Clear search"_s}},
        {"one", u"Other"_s, {u"No sessions match “Other”."_s}, {u"Show 1 matching agent"_s, u"Clear search"_s}},
        {"two", u"Deploy"_s, {u"No sessions match “Deploy”."_s}, {u"Show 2 matching agents"_s, u"Clear search"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        threads->setQuery(c.query);
        settle();
        EXPECT_EQ(pageView->states()->texts(), c.texts);
        EXPECT_EQ(pageView->states()->buttons(), c.buttons);
    }
    QTest::mouseClick(pageView->states()->button(u"Show 2 matching agents"_s), Qt::LeftButton);
    settle();
    // The button changes the agent filter and keeps the query, so the third agent, titled "Other",
    // stays out of the list.
    EXPECT_EQ(threads->query(), u"Deploy"_s);
    EXPECT_EQ(threads->agentFilter(), AgentThreadFilter::onlyAgents);
    EXPECT_EQ(listed(), (QStringList{u"thread:subagent:1"_s, u"thread:subagent:2"_s}));

    // One hidden agent thread reads in the singular.
    threads->setQuery({});
    threads->setAgentFilter(AgentThreadFilter::hideAgents);
    serveThreads({row(u"thread:subagent:9"_s, At)});
    runTask(threads->history().refresh());
    settle();
    EXPECT_EQ(pageView->states()->texts(), (QStringList{u"No main threads here."_s, u"1 AI-created agent thread is hidden."_s}));
}
