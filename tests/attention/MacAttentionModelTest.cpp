/*
 * Drives an attention model against a local test hub and checks the lists, labels, titles, cards
 * and failures it ends up with. A typical test stubs the inbox and approvals replies, starts the
 * model, awaits refresh() and compares what the model then holds. Starting the model reads no
 * inbox, so inboxReads() counts just the reads a test causes. Tests about timing hold the inbox
 * reply back, act while the read is open and release it afterwards. Stubs may be replaced between
 * reads, and later reads get the new reply.
 */
#include "attention/MacAttentionModel.h"

#include "AttentionFixture.h"
#include "hub/HubError.h"

#include <functional>

using namespace Qt::StringLiterals;
using namespace attentionjson;

namespace {

// Hands the event straight to the hub model under its current connection id, so a test decides the
// exact moment it arrives, for example while an inbox read is held open.
class MacAttentionModelTest : public AttentionFixture {
protected:
    // An approval event as the hub's stream delivers it.
    void approvalEvent() { MacHubModel::handleEvent(model.get(), u"approval"_s, "{}", model->connectionID()); }
};

// Checks how one read sorts threads into three lists. Agent threads are kept out of the other two
// whatever their status or snooze; the rest go to needs when their status is exactly "needs" and
// to snoozed when flagged so, which can be both.
TEST_F(MacAttentionModelTest, theInboxSplitsIntoNeedsAndSnoozedWithoutAgentThreads)
{
    // t1 nests two children, and t1-child a grandchild. Only t1-helper carries the subagent flag,
    // so nesting alone does not make an agent thread: t1-child and its own child stay in needs.
    QJsonObject parent = thread(u"t1"_s);
    const QJsonObject child = thread(u"t1-child"_s, u"needs"_s, {{u"children"_s, QJsonArray{thread(u"t1-grandchild"_s)}}});
    parent.insert(u"children"_s, QJsonArray{child, thread(u"t1-helper"_s, u"needs"_s, {{u"subagent"_s, true}})});
    // Status and id matching are case-sensitive, so t4's "Needs" lands nowhere. t5 names a parent
    // and is an agent thread; t6's empty parent does not count. An id marks an agent thread when
    // it starts with thread:subagent: or thread:delegated-task: after at most one z5: is taken
    // off, so z5:z5:thread:subagent:x and Thread:subagent:z stay ordinary.
    serveInbox({parent,
                thread(u"t2"_s, u"working"_s, {{u"snoozed"_s, true}}),
                thread(u"t3"_s, u"needs"_s, {{u"snoozed"_s, true}}),
                thread(u"t4"_s, u"Needs"_s),
                thread(u"t5"_s, u"needs"_s, {{u"parent"_s, u"t1"_s}}),
                thread(u"t6"_s, u"needs"_s, {{u"parent"_s, u""_s}, {u"subagent"_s, false}}),
                thread(u"z5:thread:subagent:x"_s),
                thread(u"z5:z5:thread:subagent:x"_s),
                thread(u"thread:delegated-task:y"_s, u"working"_s, {{u"snoozed"_s, true}}),
                thread(u"Thread:subagent:z"_s)});
    serveApprovals({approval(u"a1"_s, u"t1"_s)});
    MacAttentionModel& attention = startAttention();
    // Counting starts before the read, so the one signal expected below covers the whole refresh,
    // nested threads and approvals included.
    int needsSignals = 0;
    QObject::connect(&attention, &MacAttentionModel::needsChanged, [&] { ++needsSignals; });

    runTask(attention.refresh());

    // Children right after the thread that holds them; a thread waiting and snoozed stands in both.
    EXPECT_EQ(threadsOf(attention.needs()),
              (QStringList{u"t1"_s, u"t1-child"_s, u"t1-grandchild"_s, u"t3"_s, u"t6"_s, u"z5:z5:thread:subagent:x"_s, u"Thread:subagent:z"_s}));
    EXPECT_EQ(threadsOf(attention.snoozed()), (QStringList{u"t2"_s, u"t3"_s}));
    EXPECT_EQ(threadsOf(attention.subagentThreads()),
              (QStringList{u"t1-helper"_s, u"t5"_s, u"z5:thread:subagent:x"_s, u"thread:delegated-task:y"_s}));
    EXPECT_TRUE(attention.loaded());
    EXPECT_EQ(attention.problem(), std::nullopt);
    EXPECT_FALSE(attention.reading());
    EXPECT_EQ(needsSignals, 1);
    EXPECT_EQ(idsOf(attention.approvals()), QStringList{u"a1"_s}) << "every read ends with the approvals";
}

// A failed read must leave the last good lists up and add a problem, while a hub that answers "no
// inbox" or an empty one must clear them without a problem. In both cases the approvals are read
// all the same.
TEST_F(MacAttentionModelTest, readOutcomesKeepOrReplaceWhatWasShown)
{
    serveInbox({thread(u"t1"_s), thread(u"t2"_s, u"idle"_s, {{u"snoozed"_s, true}})});
    MacAttentionModel& attention = startAttention();
    runTask(attention.refresh());
    ASSERT_EQ(attention.needs().size(), 1);

    using Problem = MacAttentionModel::Problem;
    // A 500 passes its message on, and a bare 502 gives a failure with no text. An empty projects
    // array is a valid empty inbox, but a project object without fields cannot be decoded. A 404
    // alone among the error statuses here counts as an answer, not a failure.
    const struct {
        const char* name;
        HubReply reply;
        bool keepsLists;
        std::optional<Problem> problem;
    } cases[] = {
        {"serverError", HubReply::error(500, u"boom"_s, u"Inbox broke"_s), true, Problem::failed(u"Inbox broke"_s)},
        {"serverErrorWithoutText", HubReply::status(502), true, Problem::failed(std::nullopt)},
        {"undecodable", HubReply::json(QJsonObject{{u"projects"_s, QJsonArray{QJsonObject{}}}}), true,
         Problem::failed(u"The data couldn’t be read because it isn’t in the correct format."_s)},
        {"connectionLost", HubReply::json(inbox({})).cutAfter(3), true, Problem::of(Problem::Kind::unreachable)},
        {"noInbox", HubReply::error(404, u"not_found"_s, u"no inbox"_s), false, std::nullopt},
        {"emptyInbox", HubReply::json(QJsonObject{{u"projects"_s, QJsonArray()}}), false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a good read with one need and one snoozed thread. Without it, a
        // case after one that clears the lists would have nothing to keep, and a size of 0 would
        // prove nothing.
        serveInbox({thread(u"t1"_s), thread(u"t2"_s, u"idle"_s, {{u"snoozed"_s, true}})});
        serveApprovals({});
        runTask(attention.refresh());
        hub.on("GET", u"/v1/inbox"_s).reply(c.reply);
        // The approval's id is the case's name, so finding it afterwards proves that this very
        // refresh fetched it and that it is not left over from an earlier one.
        serveApprovals({approval(QString::fromLatin1(c.name), u"t9"_s)});

        runTask(attention.refresh());

        EXPECT_EQ(attention.needs().size(), c.keepsLists ? 1 : 0);
        EXPECT_EQ(attention.snoozed().size(), c.keepsLists ? 1 : 0);
        EXPECT_EQ(attention.problem(), c.problem);
        // Loaded stays true through a failure because an earlier read succeeded; the lists on show
        // are still real data.
        EXPECT_TRUE(attention.loaded());
        EXPECT_EQ(idsOf(attention.approvals()), QStringList{QString::fromLatin1(c.name)}) << "approvals still read";
    }
}

// Here the 404 is the answer to the very first read, with no earlier lists behind it. It must
// still count as loaded, or a hub without an inbox would look as if it were loading for good.
TEST_F(MacAttentionModelTest, aNoInboxHubStillShowsItsApprovals)
{
    hub.on("GET", u"/v1/inbox"_s).reply(HubReply::status(404));
    serveApprovals({approval(u"a1"_s, u"t9"_s)});
    MacAttentionModel& attention = startAttention();
    runTask(attention.refresh());
    EXPECT_TRUE(attention.loaded());
    EXPECT_TRUE(attention.needs().isEmpty());
    EXPECT_EQ(idsOf(attention.pendingApprovals()), QStringList{u"a1"_s});
}

// Forgetting the pairing while a read is open must empty the model at once, and the reply that
// arrives later must not fill it again.
TEST_F(MacAttentionModelTest, aPairingChangeDuringAReadDropsEverything)
{
    serveInbox({thread(u"t1"_s)});
    serveApprovals({approval(u"a1"_s, u"t9"_s)});
    MacAttentionModel& attention = startAttention();
    runTask(attention.refresh());
    // Set only so that the reset has a notice to clear; the lists and approvals were filled by the
    // read above.
    attention.setActionNotice(u"Couldn’t pin"_s);
    // The held reply carries t2 instead of t1, so a late answer that slipped through would show up
    // in needs after the release.
    hub.on("GET", u"/v1/inbox"_s).reply(HubReply::json(inbox({thread(u"t2"_s)})).held());
    const qint64 generation = attention.generation();

    // The lambda object is a temporary that lasts to the end of this statement, and the coroutine
    // reaches its captures through it. It therefore has to run to its end inside runTask, not be
    // stored and awaited later.
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> reading = attention.refresh();
        // Waits until the request has reached the hub. Forgetting the pairing any earlier could
        // stop the read before it was sent, which is a different case.
        EXPECT_TRUE(hub.waitForHeld(1));
        EXPECT_TRUE(attention.reading());
        co_await model->forgetPairing(hubPairing());
        // Reset at once, in the same turn the hub model published its new generation.
        EXPECT_EQ(attention.generation(), generation + 1);
        EXPECT_TRUE(attention.needs().isEmpty());
        EXPECT_TRUE(attention.approvals().isEmpty());
        EXPECT_FALSE(attention.loaded());
        EXPECT_EQ(attention.actionNotice(), std::nullopt);
        // The old read is let go only after the reset has been checked, then awaited, so the
        // expectations below see the model after the late reply has been dealt with.
        hub.releaseHeld();
        co_await std::move(reading);
    }());

    EXPECT_TRUE(attention.needs().isEmpty());
    EXPECT_FALSE(attention.loaded());
    EXPECT_EQ(attention.problem(), std::nullopt);
    EXPECT_FALSE(attention.reading());
    EXPECT_TRUE(attention.approvals().isEmpty());
    runTask(attention.refresh());  // unpaired: nothing is read
    // One read from the first refresh and one held; the refresh made while unpaired adds none.
    EXPECT_EQ(inboxReads(), 2);
}

// Cancelling must silence a read whichever way it would have ended: a good reply may not fill the
// lists or mark them loaded, and an error may not leave a problem.
TEST_F(MacAttentionModelTest, aCancelledReadPublishesNothing)
{
    MacAttentionModel& attention = startAttention();
    // Runs one cancelled read with the given reply. The reply is copied before it is marked as
    // held, so the caller's stays as it was.
    const auto cancelledRead = [&](const HubReply& reply) {
        hub.on("GET", u"/v1/inbox"_s).reply(HubReply(reply).held());
        runTask([&]() -> QCoro::Task<> {
            CancelToken token;
            QCoro::Task<> reading = attention.refresh(token);
            EXPECT_TRUE(hub.waitForHeld(1));
            // Cancelled while the reply is still held, so the model cannot have handled it yet;
            // releasing first would make the result a matter of timing.
            token.cancel();
            hub.releaseHeld();
            co_await std::move(reading);
        }());
        // The flag has to drop after a cancel. Left up, it would make the next refresh return at
        // once as a second read, and the next call here would wait for a held request that never
        // comes.
        EXPECT_FALSE(attention.reading());
    };
    cancelledRead(HubReply::json(inbox({thread(u"t1"_s)})));
    EXPECT_FALSE(attention.loaded());
    EXPECT_TRUE(attention.needs().isEmpty());
    cancelledRead(HubReply::error(500, u"boom"_s, u"broke"_s));
    EXPECT_EQ(attention.problem(), std::nullopt);
    EXPECT_FALSE(attention.loaded());
}

// A refresh asked for during a running one is dropped, not queued: it makes no request and leaves
// the running read to fill the lists.
TEST_F(MacAttentionModelTest, oneReadRunsAtATime)
{
    MacAttentionModel& attention = startAttention();
    hub.on("GET", u"/v1/inbox"_s).reply(HubReply::json(inbox({thread(u"t1"_s)})).held());
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> first = attention.refresh();
        EXPECT_TRUE(hub.waitForHeld(1));
        // Awaited before the release on purpose. A second refresh that waited for the first could
        // not finish here, because the release comes after it.
        co_await attention.refresh();  // returns at once, while the first still waits
        EXPECT_TRUE(attention.reading());
        EXPECT_TRUE(attention.needs().isEmpty());
        hub.releaseHeld();
        co_await std::move(first);
    }());
    EXPECT_EQ(inboxReads(), 1);
    EXPECT_EQ(attention.needs().size(), 1);
}

// Unlike a plain refresh, an approval event during a read is remembered and leads to one more read
// afterwards, since the open read may have been answered before the change.
TEST_F(MacAttentionModelTest, anApprovalEventReadsTheInboxAgainEvenDuringARead)
{
    MacAttentionModel& attention = startAttention();
    hub.on("GET", u"/v1/inbox"_s).reply(HubReply::json(inbox({})).held());
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> reading = attention.refresh();
        EXPECT_TRUE(hub.waitForHeld(1));
        // The hub changes after the running read's request went out, and says so.
        approvalEvent();
        hub.releaseHeld();
        // The held reply keeps the empty inbox it was given, so this new stub serves the follow-up
        // read alone. It is set before the coroutine gives up control, so that read finds t2
        // however soon it starts.
        serveInbox({thread(u"t2"_s)});
        co_await std::move(reading);
    }());
    EXPECT_TRUE(attention.needs().isEmpty()) << "the running read answers what it asked";
    // No view asks again: the event alone brings the change in, with one more read.
    EXPECT_TRUE(TestHub::spinUntil([&] { return attention.needs().size() == 1; }));
    // Waits for the follow-up to end before counting, so that the 2 below means one extra read for
    // the event and not a moment in between.
    EXPECT_TRUE(TestHub::spinUntil([&] { return !attention.reading(); }));
    EXPECT_EQ(inboxReads(), 2);

    approvalEvent();  // with no read running, an event starts one
    EXPECT_TRUE(TestHub::spinUntil([&] { return inboxReads() == 3; }));
    // Lets the third read finish, so that none is still open when the test ends and its objects
    // are destroyed.
    EXPECT_TRUE(TestHub::spinUntil([&] { return !attention.reading(); }));
}

// A card is matched by machine and by thread or session. An approval wins over a need, and agent
// threads get no label even with an approval waiting.
TEST_F(MacAttentionModelTest, approvalsAndNeedsLabelTheirThreads)
{
    serveInbox({thread(u"t1"_s), thread(u"t2"_s), thread(u"thread:subagent:h"_s, u"working"_s)});
    // a1 falls on t1, which is also a need; a2 on an agent thread; a3 on t3, which the inbox does
    // not list, so its label can come from the approval alone.
    serveApprovals({approval(u"a1"_s, u"t1"_s), approval(u"a2"_s, u"thread:subagent:h"_s), approval(u"a3"_s, u"t3"_s)});
    MacAttentionModel& attention = startAttention();
    runTask(attention.refresh());
    // Sets just the origin and thread, which is all these matches need. The parameter named thread
    // hides the JSON helper of that name inside the lambda.
    const auto card = [](const QString& origin, const QString& thread) {
        SessionCard made;
        made.origin = origin;
        made.thread = thread;
        return made;
    };
    const struct {
        const char* name;
        SessionCard card;
        std::optional<QString> label;
    } cases[] = {
        {"approvalBeatsNeed", card(u"studio"_s, u"t1"_s), u"Approval"_s},
        {"need", card(u"studio"_s, u"t2"_s), u"Needs you"_s},
        {"approvalBySession", card(u"studio"_s, u"s-t3"_s), u"Approval"_s},
        {"approvalByThread", card(u"studio"_s, u"t3"_s), u"Approval"_s},
        {"agentThreadHidden", card(u"studio"_s, u"thread:subagent:h"_s), std::nullopt},
        {"otherMachine", card(u"laptop"_s, u"t1"_s), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(attention.attentionLabel(c.card), c.label);
        // needsAttention must agree with the label: true exactly when there is one.
        EXPECT_EQ(attention.needsAttention(c.card), c.label.has_value());
    }
    EXPECT_EQ(attention.singleNeed(), std::nullopt) << "two needs";
}

// singleNeed() gives a thread only when one need and no unexpired approval are waiting.
TEST_F(MacAttentionModelTest, theSingleNeedIsTheOnlyThingWaiting)
{
    serveInbox({thread(u"t1"_s)});
    MacAttentionModel& attention = startAttention();
    runTask(attention.refresh());
    ASSERT_TRUE(attention.singleNeed());
    EXPECT_EQ(attention.singleNeed()->thread, u"t1"_s);

    serveApprovals({approval(u"a1"_s, u"t7"_s, Now + 1)});
    runTask(attention.refresh());
    EXPECT_EQ(attention.singleNeed(), std::nullopt) << "an approval waits too";
    // The approval expires at Now + 1 and the clock now reads exactly that, so the expiry second
    // itself already counts as expired. No refresh runs in between: expiry is judged against the
    // clock when singleNeed() is called.
    clock.setWallSeconds(Now + 1);
    ASSERT_TRUE(attention.singleNeed()) << "the approval expired this second";
}

// The card comes from the first source that matches origin and thread: the live sessions, then the
// cards passed in, then one made from the inbox entry itself.
TEST_F(MacAttentionModelTest, anInboxThreadOpensAsTheBestCardKnown)
{
    MacAttentionModel& attention = startAttention();  // the hub's sessions hold mac/t1
    InboxThread item = InboxThread::decode(thread(u"t1"_s, u"needs"_s, {{u"origin"_s, u"mac"_s}}));
    EXPECT_EQ(attention.sessionCard(item, {}).label, u"Fix the build"_s) << "the live session first";

    // With the origin changed, mac/t1 no longer matches, so the lookup moves on to the listed card
    // for studio/t1.
    item.origin = u"studio"_s;
    SessionCard listed;
    listed.origin = u"studio"_s;
    listed.thread = u"t1"_s;
    listed.label = u"From the history"_s;
    EXPECT_EQ(attention.sessionCard(item, {listed}).label, u"From the history"_s);

    // Empties the optional texts and changes the id, so neither source matches and the card is
    // made from the entry. The id holds a zero-width space: it must stay in thread, which is used
    // to address the hub, but be gone from label and name. A time of 0 becomes no time, and z5
    // sets the route.
    item.title.clear();
    item.project.clear();
    item.agent.clear();
    item.thread = u"t\u200B9"_s;
    item.at = 0;
    item.z5 = true;
    item.pinned = true;
    const SessionCard made = attention.sessionCard(item, {listed});
    EXPECT_EQ(made.thread, u"t\u200B9"_s) << "ids as sent";
    EXPECT_EQ(made.label, u"t9"_s);
    EXPECT_EQ(made.name, u"t9"_s);
    EXPECT_EQ(made.agent, std::nullopt);
    EXPECT_EQ(made.machine, u"Studio"_s);
    EXPECT_EQ(made.status, u"needs"_s);
    EXPECT_EQ(made.updatedAt, std::nullopt);
    EXPECT_EQ(made.route, u"z5"_s);
    EXPECT_TRUE(made.pinned);

    item.title = u"\u200B"_s;  // a title that cleans to nothing
    // Unlike an empty title, for which the name falls back to the id, one that cleans to nothing
    // leaves the name empty; the label falls back to t9 either way.
    const SessionCard blank = attention.sessionCard(item, {});
    EXPECT_EQ(blank.name, QString());
    EXPECT_EQ(blank.label, u"t9"_s);
}

// Titles are compared without regard to case. needsTitle() looks for twins among the needs only,
// while distinguisher() counts snoozed threads too, so the two can give different suffixes for one
// thread.
TEST_F(MacAttentionModelTest, lookAlikeTitlesGetADistinguisher)
{
    serveInbox({thread(u"aaaa-12345678"_s, u"needs"_s, {{u"title"_s, u"Fix CI"_s}}),
                thread(u"bbbb-87654321"_s, u"needs"_s, {{u"title"_s, u"fix ci"_s}}),
                thread(u"cccc-87654321"_s, u"idle"_s, {{u"title"_s, u"FIX CI"_s}, {u"snoozed"_s, true}}),
                thread(u"dddd"_s, u"needs"_s, {{u"title"_s, u"Other"_s}})});
    MacAttentionModel& attention = startAttention();
    runTask(attention.refresh());
    ASSERT_EQ(attention.needs().size(), 3);
    const InboxThread& first = attention.needs()[0];
    const InboxThread& second = attention.needs()[1];
    EXPECT_EQ(attention.needsTitle(first), u"Fix CI · 12345678"_s);
    EXPECT_EQ(attention.needsTitle(second), u"fix ci · 87654321"_s) << "the snoozed twin is not among needs";
    EXPECT_EQ(attention.needsTitle(attention.needs()[2]), u"Other"_s);
    // The tail 87654321 belongs to bbbb and to the snoozed cccc, so it tells nothing apart and the
    // full origin/thread is used. The first thread's tail 12345678 is unique and is enough.
    EXPECT_EQ(attention.distinguisher(second), u"studio/bbbb-87654321"_s) << "its tail is the snoozed one's too";
    EXPECT_EQ(attention.distinguisher(first), u"12345678"_s);
    EXPECT_EQ(attention.distinguisher(attention.needs()[2]), std::nullopt);
}

// An action posts origin, thread and any extra fields, and reads the inbox again only when the hub
// accepts it. The pairing is dropped last because the steps before it need one.
TEST_F(MacAttentionModelTest, inboxActionsPostTheThreadAndRefreshOnlyOnSuccess)
{
    MacAttentionModel& attention = startAttention();
    SessionCard card;
    card.origin = u"studio"_s;
    card.thread = u"t1"_s;
    hub.on("POST", u"/v1/inbox/pin"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    hub.on("POST", u"/v1/inbox/snooze"_s).reply(HubReply::error(409, u"busy"_s, u"Not now"_s));

    // The extra fields are laid over the card's own, so "other" replaces t1 in the body while the
    // origin stays studio.
    runTask(attention.inboxAction(card, u"pin"_s, {{u"pinned"_s, true}, {u"thread"_s, u"other"_s}}));
    EXPECT_EQ(QJsonDocument::fromJson(hub.requests("POST", u"/v1/inbox/pin"_s).last().body).object(),
              (QJsonObject{{u"origin"_s, u"studio"_s}, {u"thread"_s, u"other"_s}, {u"pinned"_s, true}}))
        << "an extra field wins";
    EXPECT_EQ(inboxReads(), 1) << "a success reads the inbox again";

    // A 409 from the hub surfaces as an http failure. "archive" fails as badResponse, and no
    // request for it reaches the hub, as the count below shows.
    EXPECT_EQ(hubFailure(attention.inboxAction(card, u"snooze"_s, {{u"until"_s, Now + 3600}})), HubError::Kind::http);
    EXPECT_EQ(hubFailure(attention.inboxAction(card, u"archive"_s, {})), HubError::Kind::badResponse);
    EXPECT_EQ(inboxReads(), 1) << "a failure reads nothing";
    EXPECT_EQ(hub.requests("POST", u"/v1/inbox/archive"_s).size(), 0);

    runTask(model->forgetPairing(hubPairing()));
    // Without a pairing the action fails as unauthorized before anything is posted.
    EXPECT_EQ(hubFailure(attention.inboxAction(card, u"settle"_s, {})), HubError::Kind::unauthorized);
    EXPECT_EQ(hub.requests("POST", u"/v1/inbox/settle"_s).size(), 0);
}

}  // namespace
