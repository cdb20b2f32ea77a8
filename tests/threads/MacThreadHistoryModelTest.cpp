/*
 * Exercises the thread history list: first pages, further pages, changes of machine or archive
 * filter, and answers that come too late. reload reads the machine list, settles on one machine or
 * all of them and asks each for a page; loadMore follows the cursors those pages gave, and retry
 * repeats a failed next page. The test hub answers by machine and cursor, and held replies let a
 * test change the pairing, the filter or the cancel token while a load is suspended.
 */
#include "threads/MacThreadHistoryModel.h"

#include "ThreadHistoryFixture.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace historyjson;

namespace {

using Scope = MacThreadHistoryModel::Scope;
using ArchiveFilter = MacThreadHistoryModel::ArchiveFilter;

// Rows are dated back from this value, so a smaller offset means a newer row.
constexpr double Now = 1'700'000'000;  // the fixture's wall clock

class MacThreadHistoryModelTest : public ThreadHistoryFixture {
protected:
    // Makes a new history on each call and destroys the one before, so an earlier reference must
    // not be used afterwards.
    MacThreadHistoryModel& pairedHistory()
    {
        startPaired();
        historyModel = std::make_unique<MacThreadHistoryModel>(*model, &clock);
        return *historyModel;
    }

    void expectIdle() const
    {
        EXPECT_FALSE(historyModel->loading());
        EXPECT_FALSE(historyModel->loadingMore());
    }

    std::unique_ptr<MacThreadHistoryModel> historyModel;
};

TEST_F(MacThreadHistoryModelTest, oneMachinePagesWithItsCursorInTheHubsOrder)
{
    serveMachines({u"studio"_s});
    // With one machine the hub's order stands: b at Now - 5 stays ahead of the newer a at Now - 1.
    // A thread that comes again, here b and on the next page a, is dropped and its first row kept.
    onThreads(u"studio"_s).reply(HubReply::json(page(u"studio"_s, {row(u"b"_s, Now - 5), row(u"a"_s, Now - 1),
                                                                     row(u"b"_s, Now - 9)},
                                                      u"c1"_s)));
    onThreads(u"studio"_s, u"c1"_s).reply(HubReply::json(page(u"studio"_s, {row(u"a"_s, Now - 20), row(u"z"_s, Now - 30)})));
    MacThreadHistoryModel& history = pairedHistory();

    runTask(history.reload());
    EXPECT_EQ(history.scope(), Scope::of(u"studio"_s));
    EXPECT_EQ(threadsOf(history.rows()), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(history.rows().first().machine, u"studio"_s);
    EXPECT_TRUE(history.hasMore());
    EXPECT_EQ(history.nextCursor(), u"c1"_s);
    EXPECT_TRUE(history.loaded() && history.supported());
    const HubRequest first = hub.requests("GET", u"/v1/threads"_s).first();
    EXPECT_EQ(first.queryItem(u"archived"), u"active"_s);
    EXPECT_EQ(first.queryItem(u"limit"), u"50"_s);
    // The first page is asked for without a cursor item, not with an empty one.
    EXPECT_EQ(first.queryItem(u"cursor"), std::nullopt);

    runTask(history.loadMore());
    EXPECT_EQ(threadsOf(history.rows()), (QStringList{u"b"_s, u"a"_s, u"z"_s}));
    EXPECT_FALSE(history.hasMore());
    EXPECT_EQ(history.nextCursor(), std::nullopt);
    runTask(history.loadMore());  // nothing more to ask for
    EXPECT_EQ(threadRequests(u"studio"_s), 2);
    expectIdle();
}

// With several machines the rows are merged newest first, and loadMore asks only the machines that
// gave a cursor, here just a.
TEST_F(MacThreadHistoryModelTest, allMachinesMergeSortAndPageOnlyTheMachinesWithMore)
{
    serveMachines({u"a"_s, u"b"_s, u"c"_s});
    onThreads(u"a"_s).reply(HubReply::json(page(u"a"_s, {row(u"a1"_s, Now - 10), row(u"a2"_s, Now - 40)}, u"ca"_s)));
    onThreads(u"b"_s).reply(HubReply::json(page(u"b"_s, {row(u"b1"_s, Now - 20)})));
    QJsonObject moreWithoutCursor = page(u"c"_s, {row(u"c1"_s, Now - 30)});
    moreWithoutCursor.insert(u"hasMore"_s, true);  // no cursor: this machine's paging ends
    onThreads(u"c"_s).reply(HubReply::json(moreWithoutCursor));
    onThreads(u"a"_s, u"ca"_s).reply(HubReply::json(page(u"a"_s, {row(u"a3"_s, Now - 15), row(u"a1"_s, Now - 10)})));
    MacThreadHistoryModel& history = pairedHistory();

    runTask(history.reload());
    EXPECT_EQ(history.scope(), Scope::all());
    EXPECT_EQ(threadsOf(history.rows()), (QStringList{u"a1"_s, u"b1"_s, u"c1"_s, u"a2"_s}));
    EXPECT_TRUE(history.hasMore());
    // Each machine pages with a cursor of its own, so the merged list has none to report even
    // while hasMore is true.
    EXPECT_EQ(history.nextCursor(), std::nullopt);

    runTask(history.loadMore());
    EXPECT_EQ(threadRequests(u"a"_s), 2);
    EXPECT_EQ(threadRequests(u"b"_s), 1);
    EXPECT_EQ(threadRequests(u"c"_s), 1);
    // A later page is sorted into the whole list and not put at its end: a3 at Now - 15 lands
    // between a1 at Now - 10 and b1 at Now - 20. The repeated a1 appears once.
    EXPECT_EQ(threadsOf(history.rows()), (QStringList{u"a1"_s, u"a3"_s, u"b1"_s, u"c1"_s, u"a2"_s}));
    EXPECT_FALSE(history.hasMore());
    EXPECT_FALSE(history.error().has_value());
    expectIdle();
}

// hasMore needs both the hub's flag and a cursor, for one machine as for all. The request count
// ties it to behaviour: loadMore sends a request only in the cases where hasMore was true.
TEST_F(MacThreadHistoryModelTest, morePagesAreOfferedOnlyWithACursorToAskFor)
{
    struct Case {
        const char* name;
        QStringList machines;
        bool more;
        QString cursor;  // empty: none
        bool hasMore;
    };
    const Case cases[] = {
        {"oneMachineMoreWithCursor", {u"a"_s}, true, u"c1"_s, true},
        {"oneMachineMoreWithoutCursor", {u"a"_s}, true, {}, false},
        {"oneMachineCursorWithoutMore", {u"a"_s}, false, u"c1"_s, false},
        {"allMachinesMoreWithCursor", {u"a"_s, u"b"_s}, true, u"c1"_s, true},
        {"allMachinesMoreWithoutCursor", {u"a"_s, u"b"_s}, true, {}, false},
        {"allMachinesCursorWithoutMore", {u"a"_s, u"b"_s}, false, u"c1"_s, false},
    };
    startPaired();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveMachines(c.machines);
        QJsonObject first = page(u"a"_s, {row(u"a1"_s, Now - 1)});
        first.insert(u"hasMore"_s, c.more);
        if (!c.cursor.isEmpty())
            first.insert(u"nextCursor"_s, c.cursor);
        onThreads(u"a"_s).reply(HubReply::json(first));
        // The next page is served in every case, so it is the history's own check that keeps
        // loadMore from asking for it.
        onThreads(u"a"_s, u"c1"_s).reply(HubReply::json(page(u"a"_s, {row(u"a0"_s, Now - 9)})));
        onThreads(u"b"_s).reply(HubReply::json(page(u"b"_s, {row(u"b1"_s, Now - 5)})));
        // The history lives for one case while the hub model is shared, so no scope or cursor
        // carries over to the next case.
        MacThreadHistoryModel history(*model, &clock);
        runTask(history.reload());
        ASSERT_TRUE(history.loaded());
        EXPECT_EQ(history.scope().isAll(), c.machines.size() > 1);
        EXPECT_EQ(history.hasMore(), c.hasMore);

        const qsizetype asked = threadRequests(u"a"_s);
        runTask(history.loadMore());
        EXPECT_EQ(threadRequests(u"a"_s) - asked, c.hasMore ? 1 : 0);
        EXPECT_FALSE(history.hasMore());
    }
}

// When one of two machines fails on the first load, the other's rows are shown without an error. A
// failed next page does set the error, but rows and cursor stay, so the same page can be asked for
// again.
TEST_F(MacThreadHistoryModelTest, aFailingMachineIsLeftOutAndItsNextPageRetried)
{
    serveMachines({u"a"_s, u"b"_s});
    onThreads(u"a"_s).reply(HubReply::json(page(u"a"_s, {row(u"a1"_s, Now - 10)}, u"ca"_s)));
    onThreads(u"b"_s).reply(HubReply::error(500, u"boom"_s, u"boom"_s));
    MacThreadHistoryModel& history = pairedHistory();

    runTask(history.reload());
    EXPECT_EQ(threadsOf(history.rows()), (QStringList{u"a1"_s}));
    EXPECT_FALSE(history.error().has_value());
    EXPECT_TRUE(history.supported());

    onThreads(u"a"_s, u"ca"_s).reply(HubReply::status(503));
    runTask(history.loadMore());
    EXPECT_EQ(threadsOf(history.rows()), (QStringList{u"a1"_s}));
    EXPECT_EQ(history.error(), u"Thread history is temporarily unavailable."_s);
    EXPECT_TRUE(history.hasMore());  // Load more and Retry both stay possible

    onThreads(u"a"_s, u"ca"_s).reply(HubReply::json(page(u"a"_s, {row(u"a0"_s, Now - 90)})));
    const qsizetype bRequests = threadRequests(u"b"_s);
    runTask(history.retry());
    EXPECT_EQ(threadRequests(u"b"_s), bRequests);  // only the failed next page is asked again
    EXPECT_EQ(threadsOf(history.rows()), (QStringList{u"a1"_s, u"a0"_s}));
    EXPECT_FALSE(history.error().has_value());
    EXPECT_FALSE(history.hasMore());
    expectIdle();
}

// When every machine fails, the error shown is that of the first answer handled and not of the
// first machine listed: b's "disk full" wins over a's 503. The load still counts as done, with no
// rows.
TEST_F(MacThreadHistoryModelTest, answersAreHandledInTheOrderTheyCame)
{
    serveMachines({u"a"_s, u"b"_s});
    onThreads(u"a"_s).reply(HubReply::status(503).held());
    onThreads(u"b"_s).reply(HubReply::error(500, QString(), u"disk full"_s));
    MacThreadHistoryModel& history = pairedHistory();

    // a answers only after b's answer arrived, so b's failure is the first one handled.
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> load = history.reload();
        // EXPECT is used inside these coroutines because ASSERT expands to a plain return, which a
        // coroutine may not contain.
        EXPECT_TRUE(hub.waitForHeld(1));
        EXPECT_TRUE(waitUntil([&] { return threadRequests(u"b"_s) == 1; }));
        // The condition is never true, so this spins for the full 100 ms. The request count above
        // shows only that b was asked, not that its answer has been read.
        spinUntil([] { return false; }, std::chrono::milliseconds(100));  // b's answer is read
        hub.releaseHeld();
        co_await std::move(load);
    });
    EXPECT_EQ(history.error(), u"disk full"_s);
    EXPECT_TRUE(history.rows().isEmpty());
    EXPECT_TRUE(history.loaded());
    expectIdle();
}

// A 404 from every machine asked is a state of its own, unsupported, and not an error. This holds
// for all machines together and for a single chosen one.
TEST_F(MacThreadHistoryModelTest, historiesNoMachineOffersAreNotSupported)
{
    serveMachines({u"a"_s, u"b"_s});
    onThreads(u"a"_s).reply(HubReply::status(404));
    onThreads(u"b"_s).reply(HubReply::status(404));
    MacThreadHistoryModel& history = pairedHistory();

    runTask(history.reload());
    EXPECT_TRUE(history.loaded());
    EXPECT_FALSE(history.supported());
    EXPECT_FALSE(history.error().has_value());

    runTask(history.selectMachine(u"a"_s));
    EXPECT_FALSE(history.supported());
    EXPECT_FALSE(history.error().has_value());

    runTask(history.selectAllMachines());
    hub.on("GET", u"/v1/machines"_s).reply(HubReply::status(404));
    runTask(history.reload());
    EXPECT_EQ(history.machines().size(), 2);  // a machine list the hub lacks changes nothing
    EXPECT_FALSE(history.error().has_value());
}

TEST_F(MacThreadHistoryModelTest, aPageForAnotherScopeIsRefused)
{
    serveMachines({u"a"_s});
    onThreads(u"a"_s).reply(HubReply::json(page(u"a"_s, {row(u"a1"_s, Now)}, u"c"_s)));
    MacThreadHistoryModel& history = pairedHistory();
    runTask(history.reload());

    // The page comes from the right machine but is marked archived, while the history is showing
    // active threads. It is refused as a whole; the rows and the cursor stay.
    onThreads(u"a"_s, u"c"_s).reply(HubReply::json(page(u"a"_s, {row(u"x"_s, Now)}, {}, u"archived"_s)));
    runTask(history.loadMore());
    EXPECT_EQ(history.error(), u"The hub answered for the wrong scope."_s);
    EXPECT_EQ(threadsOf(history.rows()), (QStringList{u"a1"_s}));
    EXPECT_TRUE(history.hasMore());
}

// Follows the scope through changes of the machine list. Two machines and no choice give all; the
// chosen b survives a reload; once b is gone the scope is a, and it stays a when c joins, without
// going back to all.
TEST_F(MacThreadHistoryModelTest, aChoiceOfScopeHoldsWhileItsMachineIsListed)
{
    serveMachines({u"a"_s, u"b"_s});
    onThreads(u"a"_s).reply(HubReply::json(page(u"a"_s, {row(u"a1"_s, Now)})));
    onThreads(u"b"_s).reply(HubReply::json(page(u"b"_s, {row(u"b1"_s, Now)})));
    MacThreadHistoryModel& history = pairedHistory();
    runTask(history.reload());
    EXPECT_EQ(history.scope(), Scope::all());

    runTask(history.selectMachine(u"b"_s));
    EXPECT_EQ(threadsOf(history.rows()), (QStringList{u"b1"_s}));
    const qsizetype requests = hub.requests("GET", u"/v1/threads"_s).size();
    runTask(history.selectMachine(u"b"_s));  // already shown: nothing is loaded
    runTask(history.setFilter(ArchiveFilter::active));
    EXPECT_EQ(hub.requests("GET", u"/v1/threads"_s).size(), requests);

    runTask(history.reload());
    EXPECT_EQ(history.scope(), Scope::of(u"b"_s));
    serveMachines({u"a"_s});
    runTask(history.reload());
    EXPECT_EQ(history.scope(), Scope::of(u"a"_s));  // b is gone: one machine left
    serveMachines({u"a"_s, u"c"_s});
    runTask(history.reload());
    EXPECT_EQ(history.scope(), Scope::of(u"a"_s));  // a choice stays while its machine is listed

    onThreads(u"a"_s).reply(HubReply::json(page(u"a"_s, {row(u"old"_s, Now)}, {}, u"archived"_s)));
    QSignalSpy rows(&history, &MacThreadHistoryModel::rowsChanged);
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> load = history.setFilter(ArchiveFilter::archived);
        // Checked before the load is awaited: rows of the old filter must not stand under the new
        // one while its page is on the way. This is the first of the two rowsChanged signals
        // counted below; the second brings the new rows.
        EXPECT_TRUE(history.rows().isEmpty());  // the list empties at once
        co_await std::move(load);
    });
    EXPECT_EQ(threadsOf(history.rows()), (QStringList{u"old"_s}));
    EXPECT_EQ(rows.count(), 2);
    EXPECT_EQ(hub.requests("GET", u"/v1/threads"_s).last().queryItem(u"archived"), u"archived"_s);
}

// The pairing is forgotten while the answer for a is held. That answer may then change nothing,
// and the machines already read are dropped too, but the flags must still come down.
TEST_F(MacThreadHistoryModelTest, answersOfAnOldPairingAreDroppedAndTheBusyFlagsEndFalse)
{
    for (const bool allMachines : {false, true}) {
        SCOPED_TRACE(allMachines ? "allMachines" : "oneMachine");
        serveMachines(allMachines ? QStringList{u"a"_s, u"b"_s} : QStringList{u"a"_s});
        onThreads(u"a"_s).reply(HubReply::json(page(u"a"_s, {row(u"a1"_s, Now)})).held());
        onThreads(u"b"_s).reply(HubReply::json(page(u"b"_s, {row(u"b1"_s, Now)})));
        MacThreadHistoryModel& history = pairedHistory();

        runTask([&]() -> QCoro::Task<> {
            QCoro::Task<> load = history.reload();
            // With two machines b answers at once, so one held page is enough to keep the whole
            // load open.
            EXPECT_TRUE(hub.waitForHeld(1));
            EXPECT_TRUE(history.loading());
            co_await model->forgetPairing(*model->pairing());
            hub.releaseHeld();
            co_await std::move(load);
        });
        EXPECT_TRUE(history.rows().isEmpty());
        EXPECT_TRUE(history.machines().isEmpty());
        EXPECT_FALSE(history.loaded());
        expectIdle();
        // The next round calls startPaired again, so the history built on the current hub model is
        // destroyed first.
        historyModel.reset();
    }
}

TEST_F(MacThreadHistoryModelTest, theNewestLoadOwnsTheBusyFlags)
{
    serveMachines({u"a"_s, u"b"_s});
    onThreads(u"a"_s).reply(HubReply::json(page(u"a"_s, {row(u"a1"_s, Now)})).held());
    onThreads(u"b"_s).reply(HubReply::json(page(u"b"_s, {row(u"b1"_s, Now)})));
    const auto archivedRequest = [](const HubRequest& request) {
        return request.queryItem(u"archived") == u"archived"_s;
    };
    hub.on("GET", u"/v1/threads"_s)
        .when(archivedRequest)
        .reply(HubReply::json(page(u"a"_s, {row(u"old"_s, Now)}, {}, u"archived"_s)).held());
    MacThreadHistoryModel& history = pairedHistory();

    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> older = history.reload();
        EXPECT_TRUE(hub.waitForHeld(1));
        QCoro::Task<> newer = history.setFilter(ArchiveFilter::archived);
        // Three requests are held by now: the older load's page of a, and the archived pages of a
        // and b. The older page of b was never held.
        EXPECT_TRUE(hub.waitForHeld(3));
        // Lets only the older load finish, so its end can be checked while the newer one still
        // waits.
        hub.releaseHeld([&](const HubRequest& request) { return !archivedRequest(request); });
        co_await std::move(older);
        EXPECT_TRUE(history.loading());  // the older load, now stale, left the flag alone
        EXPECT_TRUE(history.rows().isEmpty());
        hub.releaseHeld();
        co_await std::move(newer);
    });
    expectIdle();
    EXPECT_EQ(threadsOf(history.rows()), (QStringList{u"old"_s}));  // b's answer, a page of a, is left out
    EXPECT_FALSE(history.error().has_value());
}

// A 500 from one machine only leaves that machine out, but a 401 concerns the token that all of
// them share, so it stops the whole load and even a's good page is not applied.
TEST_F(MacThreadHistoryModelTest, aRefusedTokenFromOneMachineStopsTheLoadAndAsksTheHubModelToReject)
{
    serveMachines({u"a"_s, u"b"_s});
    onThreads(u"a"_s).reply(HubReply::json(page(u"a"_s, {row(u"a1"_s, Now)})));
    onThreads(u"b"_s).reply(HubReply::status(401));
    MacThreadHistoryModel& history = pairedHistory();

    // The hub model checks the token with a fresh state read, which the hub still takes. (The
    // event stream's start may read the state as well.)
    const qsizetype stateReads = stateRequests();
    runTask(history.reload());
    ASSERT_TRUE(waitUntil([&] { return stateRequests() > stateReads; }));
    EXPECT_TRUE(history.rows().isEmpty());  // a's answer came with the refusal: nothing is applied
    EXPECT_FALSE(history.loaded());
    expectIdle();
    // The state read was still accepted, so one refusal from a machine does not cost the pairing.
    EXPECT_TRUE(model->client().has_value());

    // A refusal while the first check is still on its way is decided by that check, so the load
    // is refused again until a check that reads the refusal has run.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::status(401));
    ASSERT_TRUE(waitUntil([&] {
        runTask(history.reload());
        return model->rejectedPairing() == model->pairing();
    }));
    EXPECT_FALSE(model->client().has_value());
    EXPECT_TRUE(history.machines().isEmpty());
    expectIdle();

    const qsizetype asked = threadRequests(u"a"_s);
    // A lower bound, because the number of reloads needed above depends on timing.
    EXPECT_GE(asked, 2);
    runTask(history.reload());  // no client: nothing is asked
    EXPECT_EQ(threadRequests(u"a"_s), asked);
}

// Cancels after the machine list has been read but before all pages are in. No rows are applied
// and the history doesn't count as loaded, while the machine list stays.
TEST_F(MacThreadHistoryModelTest, aCancelledLoadAppliesNothing)
{
    serveMachines({u"a"_s, u"b"_s});
    onThreads(u"a"_s).reply(HubReply::json(page(u"a"_s, {row(u"a1"_s, Now)})).held());
    onThreads(u"b"_s).reply(HubReply::json(page(u"b"_s, {row(u"b1"_s, Now)})));
    MacThreadHistoryModel& history = pairedHistory();

    runTask([&]() -> QCoro::Task<> {
        CancelToken token;
        QCoro::Task<> load = history.reload(token);
        EXPECT_TRUE(hub.waitForHeld(1));
        token.cancel();
        co_await std::move(load);
    });
    // Released only after the cancelled load has ended, which shows that the load did not wait for
    // a's answer.
    hub.releaseHeld();
    EXPECT_TRUE(history.rows().isEmpty());
    EXPECT_FALSE(history.loaded());
    EXPECT_EQ(history.machines().size(), 2);
    expectIdle();
}

// Compares data pointers to tell a cached list from a rebuilt one. QList shares its data between
// copies, so a cached result comes back with the same pointer.
TEST_F(MacThreadHistoryModelTest, displayRowsAreCachedUntilAnInputChanges)
{
    serveMachines({u"a"_s});
    onThreads(u"a"_s).reply(HubReply::json(page(u"a"_s, {row(u"a1"_s, Now - 50), row(u"t1"_s, Now - 60)})));
    MacThreadHistoryModel& history = pairedHistory();
    runTask(history.reload());

    const QList<SessionCard> live = model->sessions();  // the fixture hub's live card: mac / t1
    const QList<SessionCard> first = history.displayRows(live);
    EXPECT_EQ(threadsOf(first), (QStringList{u"a1"_s, u"t1"_s}));  // the live card is of another machine
    EXPECT_EQ(history.displayRows(live).constData(), first.constData());

    runTask(history.selectAllMachines());
    const QList<SessionCard> all = history.displayRows(live);
    // The list first is still alive here, so its memory can't have been reused and different
    // pointers do mean a new list.
    EXPECT_NE(all.constData(), first.constData());
    // For all machines the live card mac / t1 joins a1 and t1 of machine a. The same thread id on
    // two machines counts as two threads, hence three rows.
    EXPECT_EQ(all.size(), 3);
    EXPECT_EQ(history.displayRows(QList<SessionCard>(live)).constData(), all.constData());  // equal by value
}

}  // namespace
