/*
 * Runs one thread model against a local test hub that answers with canned JSON, and checks what
 * its reads leave behind. A test scripts a reply for each path it cares about, opens a model
 * through the fixture, runs load() or retry() to the end and then looks at the getters. One load()
 * can combine the thread reply with approvals, cards and Z5 side data, so the helpers below build
 * each of these replies separately. Replies have to be scripted before the load that should see
 * them. Tests that need a read caught midway hold the reply in the hub and release it later.
 */
#include "threads/MacThreadModel.h"

#include "MacThreadModelTestPeer.h"
#include "ThreadHistoryFixture.h"
#include "hub/HubError.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 Now = 1'700'000'000;  // the fixture's wall clock

// The label repeats the thread id, so a label that is still "t1" after a read shows that no
// session card from the hub replaced this one. Pass std::nullopt as the route for a thread that
// takes no replies.
SessionCard card(const QString& thread, std::optional<QString> route = u"r"_s)
{
    SessionCard card;
    card.origin = u"studio"_s;
    card.thread = thread;
    card.label = thread;
    card.readable = true;
    card.route = std::move(route);
    return card;
}

// Without an id the key is left out of the JSON altogether, which makes the model find an identity
// for the message by itself.
QJsonObject message(const QString& role, const QString& text, const QString& id = {})
{
    QJsonObject raw{{u"role"_s, role}, {u"text"_s, text}, {u"at"_s, double(Now - 5)}};
    if (!id.isEmpty())
        raw.insert(u"id"_s, id);
    return raw;
}

// QJsonValue::Undefined as the status leaves the key out, which is not the same as sending "idle";
// an empty session is left out too. The reply always names one subagent, Lint, so delegate counts
// start at one.
QJsonObject threadReply(const QJsonArray& messages, const QJsonValue& status = u"idle"_s, QJsonObject session = {})
{
    QJsonObject reply{{u"messages"_s, messages}, {u"subagents"_s, QJsonArray{QJsonObject{{u"title"_s, u"Lint"_s}}}}};
    if (!status.isUndefined())
        reply.insert(u"status"_s, status);
    if (!session.isEmpty())
        reply.insert(u"session"_s, session);
    return reply;
}

QJsonObject approvals(const QString& thread)
{
    // The request expires 60 seconds after Now, and the tests that use it move the clock by at
    // most two seconds, so it stays pending throughout.
    const QJsonObject request{{u"id"_s, u"a1"_s},          {u"agent"_s, u"claude"_s},  {u"origin"_s, u"studio"_s},
                              {u"session"_s, u"s"_s},      {u"thread"_s, thread},      {u"project"_s, u"p"_s},
                              {u"tool"_s, u"Bash"_s},      {u"input_text"_s, u"ls"_s}, {u"digest"_s, u"d"_s},
                              {u"expires_at"_s, Now + 60}, {u"state"_s, u"pending"_s}};
    return {{u"enabled"_s, true}, {u"requests"_s, QJsonArray{request}}};
}

QJsonObject cardsWithImage()
{
    // One image block is enough to make the card count: a card with neither an image nor a
    // question would be dropped from the listing.
    const QJsonObject block{{u"type"_s, u"image"_s}, {u"asset"_s, u"as1"_s}};
    const QJsonObject card{{u"id"_s, u"c1"_s}, {u"content"_s, QJsonArray{block}}};
    return {{u"cards"_s, QJsonArray{card}}, {u"pending"_s, QJsonArray()}};
}

// Lint is named here as well as in the thread reply. A merge that kept repeats would therefore end
// with three delegates, where the tests expect two.
QJsonObject z5Detail(const QString& thread, const QString& status, const QJsonArray& actions)
{
    return {{u"origin"_s, u"studio"_s}, {u"thread"_s, thread}, {u"status"_s, status}, {u"actions"_s, actions},
            {u"subagents"_s, QJsonArray{QJsonObject{{u"title"_s, u"Lint"_s}}, QJsonObject{{u"title"_s, u"Review"_s}}}}};
}

QJsonObject z5Questions(const QString& requestId)
{
    const QJsonObject question{{u"id"_s, u"q"_s}, {u"question"_s, u"Which?"_s}, {u"options"_s, QJsonArray()}};
    return {{u"requests"_s, QJsonArray{QJsonObject{{u"requestId"_s, requestId}, {u"questions"_s, QJsonArray{question}}}}}};
}

// An open-thread model of a hub model paired with the local test hub.
class MacThreadModelTest : public ThreadHistoryFixture {
protected:
    // Pairing happens on the first call only, so a test may open several threads over one hub
    // model or call startPaired() itself beforehand. Each call replaces the previous model, and a
    // reference returned earlier must not be used after it.
    MacThreadModel& openThread(const SessionCard& opened)
    {
        if (!model)
            startPaired();
        thread = std::make_unique<MacThreadModel>(opened, model.get(), &clock);
        return *thread;
    }

    HubRoute& onThread() { return hub.on("GET", u"/v1/thread"_s); }
    // Counts every request of the test so far, so expectations are running totals: 2 after a
    // second read, not 1.
    qsizetype requestsTo(const QString& path) const { return hub.requests("GET", path).size(); }

    // As a member of the derived fixture it is destroyed before the members of the base, and so
    // before the hub model and clock whose pointers it was given.
    std::unique_ptr<MacThreadModel> thread;
};

TEST_F(MacThreadModelTest, readsTheThreadAndAnUnchangedPollRedrawsNothing)
{
    // Origin and thread are those of the opened card, which is what lets this label and these
    // flags take over.
    QJsonObject session{{u"origin"_s, u"studio"_s}, {u"thread"_s, u"t1"_s}, {u"label"_s, u"Fix it"_s},
                        {u"archived"_s, true}, {u"pinned"_s, true}, {u"route"_s, u"r"_s}};
    // The last two messages agree in role, text and time and have no id, yet must end up with
    // different ids. The "[voice]" mark in the first one's text is what makes its via "voice".
    onThread().reply(HubReply::json(threadReply(
        {message(u"user"_s, u"[voice] hello"_s), message(u"assistant"_s, u"hi"_s), message(u"assistant"_s, u"hi"_s)},
        u"running"_s, session)));
    hub.on("GET", u"/v1/approvals"_s).reply(HubReply::json(approvals(u"t1"_s)));
    hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(cardsWithImage()));
    MacThreadModel& opened = openThread(card(u"t1"_s));
    // Time passes between opening and reading, so lastRead() can equal uptime() only if the read
    // itself took the time.
    advance(2);

    runTask(opened.load());
    const HubRequest read = hub.requests("GET", u"/v1/thread"_s).first();
    EXPECT_EQ(read.target, "/v1/thread?origin=studio&thread=t1&limit=30&turns=1&media=1");
    EXPECT_EQ(opened.card().label, u"Fix it"_s);
    EXPECT_TRUE(opened.isArchived());
    EXPECT_TRUE(opened.isPinned());
    EXPECT_EQ(opened.status(), u"running"_s);
    ASSERT_EQ(opened.messages().size(), 3);
    EXPECT_EQ(opened.messages()[0].via, u"voice"_s);
    EXPECT_NE(opened.messages()[1].id, opened.messages()[2].id);
    EXPECT_TRUE(opened.loaded());
    EXPECT_FALSE(opened.reading());
    EXPECT_EQ(opened.lastRead(), clock.uptime());
    EXPECT_EQ(opened.delegates().size(), 1);
    EXPECT_EQ(opened.pendingApprovals().size(), 1);
    ASSERT_EQ(opened.richCards().size(), 1);
    EXPECT_EQ(requestsTo(u"/v1/z5/detail"_s), 0);  // not a Z5 thread
    EXPECT_EQ(hub.requests("GET", u"/v1/cards"_s).first().target, "/v1/cards?origin=studio&thread=t1");

    // The spy is attached after the first load, whose changes are expected, so it counts those of
    // the second alone. That load still asks the hub, as the total of two requests shows; it is
    // only the signal that stays away when nothing differs.
    QSignalSpy changed(&opened, &MacThreadModel::changed);
    runTask(opened.load());
    EXPECT_EQ(requestsTo(u"/v1/thread"_s), 2);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(MacThreadModelTest, onlyTheThreadsOwnSessionCardReplacesTheCardAndNoneUnpinsIt)
{
    // The thread id matches but the origin does not, and both are needed: the same id on another
    // machine is another thread.
    const QJsonObject other{{u"origin"_s, u"laptop"_s}, {u"thread"_s, u"t1"_s}, {u"label"_s, u"Other"_s},
                            {u"archived"_s, true}, {u"pinned"_s, true}};
    // This card is accepted, so the label turns from "t1" into "Own", but its false pinned flag
    // does not undo the pin the model already has.
    const QJsonObject own{{u"origin"_s, u"studio"_s}, {u"thread"_s, u"t1"_s}, {u"label"_s, u"Own"_s},
                          {u"pinned"_s, false}};
    onThread().reply(HubReply::json(threadReply({message(u"assistant"_s, u"hi"_s)}, u"idle"_s, other)));
    SessionCard pinned = card(u"t1"_s);
    pinned.pinned = true;
    MacThreadModel& opened = openThread(pinned);
    runTask(opened.load());
    EXPECT_EQ(opened.card().label, u"t1"_s);
    EXPECT_FALSE(opened.isArchived());
    EXPECT_EQ(opened.messages().size(), 1);  // the rest of the reply applies

    onThread().reply(HubReply::json(threadReply({}, u"idle"_s, own)));
    runTask(opened.load());
    EXPECT_EQ(opened.card().label, u"Own"_s);
    EXPECT_TRUE(opened.isPinned());
}

TEST_F(MacThreadModelTest, aReadRunsAtMostOnceAndNotForAnUnreadableCard)
{
    // A held reply stays in the hub until releaseHeld(), which keeps the first read under way
    // while the second call is made.
    onThread().reply(HubReply::json(threadReply({message(u"assistant"_s, u"hi"_s)})).held());
    MacThreadModel& opened = openThread(card(u"t1"_s));
    // A QCoro task starts running when it is created, so the request goes out although nothing
    // awaits the task yet. The wait on the next line depends on that.
    QCoro::Task<> first = opened.load();
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_TRUE(opened.reading());
    runTask(opened.load());  // turned away, not queued
    hub.releaseHeld();
    runTask(std::move(first));
    EXPECT_EQ(requestsTo(u"/v1/thread"_s), 1);
    EXPECT_EQ(opened.messages().size(), 1);

    // An unreadable card counts as loaded from the start, since no read will ever come to make it
    // so. Its load() returns without a request and the total stays at 1. Opening it also destroys
    // the model used above.
    SessionCard unreadable = card(u"t2"_s);
    unreadable.readable = false;
    MacThreadModel& closed = openThread(unreadable);
    EXPECT_TRUE(closed.loaded());
    runTask(closed.load());
    EXPECT_EQ(requestsTo(u"/v1/thread"_s), 1);
}

TEST_F(MacThreadModelTest, aReplyAfterThePairingMovedIsDroppedAndNothingIsReadAgain)
{
    onThread().reply(HubReply::json(threadReply({message(u"assistant"_s, u"hi"_s)})).held());
    MacThreadModel& opened = openThread(card(u"t1"_s));
    QCoro::Task<> first = opened.load();
    ASSERT_TRUE(hub.waitForHeld(1));
    // The pairing changes while the reply to the old one is still held. When that reply is
    // released, it must change neither the messages nor the problem, but the reading flag still
    // has to be cleared. The model belongs to the old pairing from here on, so a further load()
    // sends nothing.
    runTask(model->pair(hubPairing(u"token-2"_s)));
    hub.releaseHeld();
    runTask(std::move(first));

    EXPECT_TRUE(opened.messages().isEmpty());
    EXPECT_FALSE(opened.loaded());
    EXPECT_FALSE(opened.problem().has_value());
    EXPECT_FALSE(opened.reading());
    runTask(opened.load());
    EXPECT_EQ(requestsTo(u"/v1/thread"_s), 1);
}

TEST_F(MacThreadModelTest, readFailuresBecomeTheThreadsProblem)
{
    using Kind = ThreadProblem::Kind;
    struct Case {
        const char* name;
        HubReply reply;
        ThreadProblem problem;
        QString text;
    };
    // A 500 shows the hub's own words when it sent some, so "Disk full" reaches the user
    // unchanged; without them the general sentence stands in. The 404, the 504 and the broken
    // connection each have a kind of their own.
    const Case cases[] = {
        {"notFound", HubReply::status(404), ThreadProblem::of(Kind::gone), u"That session has ended."_s},
        {"gatewayTimeout", HubReply::status(504), ThreadProblem::of(Kind::noAnswer), u"That machine didn't answer."_s},
        {"serverErrorWithoutMessage", HubReply::status(500), ThreadProblem::failed(std::nullopt),
         u"Couldn't read that thread."_s},
        {"serverErrorWithMessage", HubReply::error(500, u"boom"_s, u"Disk full"_s),
         ThreadProblem::failed(u"Disk full"_s), u"Disk full"_s},
        {"unreachable", HubReply::closeBeforeHeaders(), ThreadProblem::of(Kind::unreachable),
         u"Can't reach your Corvane."_s},
    };
    startPaired();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onThread().reply(c.reply);
        MacThreadModel& opened = openThread(card(u"t1"_s));
        // Each case reads at a new uptime, so lastRead() cannot match by way of the case before. A
        // failed read sets it too, but does not make the thread loaded.
        advance(1);
        runTask(opened.load());
        EXPECT_EQ(opened.problem(), c.problem);
        EXPECT_EQ(problemMessage(*opened.problem()), c.text);
        EXPECT_FALSE(opened.reading());
        EXPECT_EQ(opened.lastRead(), clock.uptime());
        EXPECT_FALSE(opened.loaded());
    }
    // The unauthorized case is checked on the mapping from error to problem alone, with no read
    // behind it.
    EXPECT_EQ(problemMessage(problemFromError(std::make_exception_ptr(HubError::unauthorized()))),
              u"This Mac needs pairing again."_s);
}

TEST_F(MacThreadModelTest, aGoneThreadTakesNoRepliesUntilRetriedAndACancelledReadShowsNoProblem)
{
    onThread().reply(HubReply::status(404));
    MacThreadModel& opened = openThread(card(u"t1"_s));
    runTask(opened.load());
    EXPECT_FALSE(opened.canReply());

    // The hub has the thread again, and retry() has to read it, clear the problem and let replies
    // through once more.
    onThread().reply(HubReply::json(threadReply({message(u"assistant"_s, u"back"_s)})));
    runTask(opened.retry());
    EXPECT_FALSE(opened.problem().has_value());
    EXPECT_TRUE(opened.canReply());
    EXPECT_EQ(opened.messages().size(), 1);

    // The held reply has no messages, so if the cancelled read were still applied, the count at
    // the end would fall from 1 to 0.
    onThread().reply(HubReply::json(threadReply({})).held());
    CancelToken token;
    QCoro::Task<> cancelled = opened.load(token);
    ASSERT_TRUE(hub.waitForHeld(1));
    // The reply is never released: the cancelled read must end by itself rather than wait for the
    // hub.
    token.cancel();
    runTask(std::move(cancelled));
    EXPECT_FALSE(opened.problem().has_value());
    EXPECT_FALSE(opened.reading());
    EXPECT_EQ(opened.messages().size(), 1);
}

TEST_F(MacThreadModelTest, z5SideDataDecideStatusModesAndArchiveAndAFailedReadKeepsWhatItFed)
{
    // The reply says idle and the detail below says running, so the status shows which of the two
    // won. The reply has no session card either, so the archived flag can come only from the
    // detail.
    onThread().reply(HubReply::json(threadReply({message(u"assistant"_s, u"hi"_s, u"m1"_s)}, u"idle"_s)));
    hub.on("GET", u"/v1/z5/detail"_s)
        .reply(HubReply::json(z5Detail(u"z5:t1"_s, u"running"_s, {u"steer"_s, u"restart"_s, u"archive"_s, u"unarchive"_s})));
    hub.on("GET", u"/v1/z5/questions"_s).reply(HubReply::json(z5Questions(u"r1"_s)));
    hub.on("GET", u"/v1/approvals"_s).reply(HubReply::json(approvals(u"z5:t1"_s)));
    MacThreadModel& opened = openThread(card(u"z5:t1"_s));
    // Before any read there is no detail to offer more, and queue is the one mode left.
    EXPECT_EQ(opened.availableSendModes(), QList<MacThreadModel::SendMode>{MacThreadModel::SendMode::queue});

    runTask(opened.load());
    // The colon of the thread id has to arrive percent-encoded: z5:t1 becomes z5%3At1.
    EXPECT_EQ(hub.requests("GET", u"/v1/z5/detail"_s).first().target, "/v1/z5/detail?origin=studio&thread=z5%3At1");
    EXPECT_EQ(opened.status(), u"running"_s);  // the detail's status wins over the reply's
    EXPECT_TRUE(opened.isArchived());
    // Steer and restart join queue because the detail lists them as actions. It does not list
    // interrupt, hence the false canInterrupt() below.
    EXPECT_EQ(opened.availableSendModes(),
              (QList<MacThreadModel::SendMode>{MacThreadModel::SendMode::queue, MacThreadModel::SendMode::steer,
                                               MacThreadModel::SendMode::restart}));
    EXPECT_FALSE(opened.canInterrupt());
    ASSERT_EQ(opened.z5Questions().size(), 1);
    EXPECT_EQ(opened.pendingApprovals().size(), 1);
    EXPECT_EQ(opened.delegates().size(), 2);  // the reply's Lint, then the detail's Review
    EXPECT_EQ(opened.richCards().size(), 0);  // the cards read failed: nothing to keep

    // Detail, questions and approvals now fail: what they fed stays.
    hub.on("GET", u"/v1/z5/detail"_s).reply(HubReply::status(500));
    hub.on("GET", u"/v1/z5/questions"_s).reply(HubReply::status(500));
    hub.on("GET", u"/v1/approvals"_s).reply(HubReply::status(500));
    runTask(opened.load());
    EXPECT_EQ(opened.status(), u"idle"_s);  // from the reply again
    // The old detail is kept but no longer decides anything. It still says running and lists steer
    // and restart, while the status is now the reply's and one send mode is left.
    EXPECT_TRUE(opened.z5Detail().has_value());
    EXPECT_EQ(opened.z5Questions().size(), 1);
    EXPECT_EQ(opened.pendingApprovals().size(), 1);
    EXPECT_FALSE(opened.isRunning());
    EXPECT_EQ(opened.availableSendModes().size(), 1);
}

TEST_F(MacThreadModelTest, anEncodedThreadReadsOnlyApprovalsAndHasNoQuestions)
{
    // What sets this id apart from the z5:t1 used above is its percent sign. With it, the detail,
    // questions and cards reads do not happen, in spite of the z5: prefix.
    onThread().reply(HubReply::json(threadReply({message(u"assistant"_s, u"hi"_s)})));
    hub.on("GET", u"/v1/approvals"_s).reply(HubReply::json(approvals(u"z5:a%b"_s)));
    MacThreadModel& opened = openThread(card(u"z5:a%b"_s));
    // The hub model reads approvals too, at a time of its own, so only a lower bound holds.
    const qsizetype approvalReads = requestsTo(u"/v1/approvals"_s);
    runTask(opened.load());
    // Counts cannot be negative, so a sum of zero means that none of the three paths was asked.
    EXPECT_EQ(requestsTo(u"/v1/z5/detail"_s) + requestsTo(u"/v1/z5/questions"_s) + requestsTo(u"/v1/cards"_s), 0);
    EXPECT_GT(requestsTo(u"/v1/approvals"_s), approvalReads);
    EXPECT_EQ(opened.pendingApprovals().size(), 1);
    EXPECT_TRUE(opened.z5Questions().isEmpty());
}

TEST_F(MacThreadModelTest, deliveredMessagesLeaveOnceShownAndTheReplyWaitEndsWithTheAgentsAnswer)
{
    // The reply has no status, so isRunning() rests entirely on the wait for the agent's answer.
    onThread().reply(HubReply::json(threadReply({message(u"user"_s, u"fix it"_s), message(u"assistant"_s, u"ok"_s, u"a1"_s)},
                                                QJsonValue::Undefined)));
    SessionCard statusless = card(u"t1"_s);
    MacThreadModel& opened = openThread(statusless);
    runTask(opened.load());
    EXPECT_EQ(opened.refreshInterval(), 15);

    PendingMessage delivered;
    delivered.id = 1;
    // The two spaces are deliberate: the history has one space, and later a tab, in the same
    // place. Matching has to ignore such differences in whitespace.
    delivered.text = u"fix  it"_s;
    delivered.via = u"text"_s;
    // One "fix it" is in the history already. Remembering how many there were keeps that old
    // message from being taken for this one, which leaves only when a second turns up.
    delivered.seenBefore = opened.seenBeforeCount(u"fix it"_s);
    delivered.state = PendingMessage::Sent{u"Delivered"_s};
    // This copy has the same text and the same count but is still being sent, so it has to stay
    // even when the history shows a match.
    PendingMessage sending = delivered;
    sending.id = 2;
    sending.state = PendingMessage::Sending{};
    MacThreadModelTestPeer::addPending(opened, delivered);
    MacThreadModelTestPeer::addPending(opened, sending);
    // This has to come after the first load, because the mark is taken from the messages held at
    // that moment, the last answer being a1. The wait ends when a later answer, a2 below, moves
    // the mark.
    MacThreadModelTestPeer::awaitReply(opened);
    EXPECT_TRUE(opened.isRunning());
    EXPECT_EQ(opened.refreshInterval(), 4);

    runTask(opened.load());  // the same history: everything waits on
    EXPECT_EQ(opened.pending().size(), 2);
    EXPECT_TRUE(opened.isRunning());

    onThread().reply(HubReply::json(threadReply({message(u"user"_s, u"fix it"_s), message(u"assistant"_s, u"ok"_s, u"a1"_s),
                                                 message(u"user"_s, u"fix\tit"_s), message(u"assistant"_s, u"done"_s, u"a2"_s)},
                                                QJsonValue::Undefined)));
    runTask(opened.load());
    ASSERT_EQ(opened.pending().size(), 1);
    EXPECT_EQ(opened.pending()[0].id, 2);
    EXPECT_FALSE(opened.isRunning());
    EXPECT_EQ(opened.refreshInterval(), 4);  // a message is still being sent
}

TEST_F(MacThreadModelTest, composerQuestionsFollowTheRouteAndTheDraft)
{
    const SessionCard routed = card(u"a"_s);
    struct Case {
        const char* name;
        SessionCard card;
        QString draft;
        bool canSend;
        std::optional<QString> restartPrompt;
    };
    // Trimming takes the zero-width space along with the ordinary blanks, so the first draft
    // becomes "hello". A draft of blanks alone gives no restart prompt. Without a route nothing
    // can be sent, yet the prompt is still offered.
    const Case cases[] = {
        {"routedWithText", routed, u"  hello \u200B "_s, true, u"hello"_s},
        {"routedBlank", routed, u" \n\t"_s, false, std::nullopt},
        {"noRoute", card(u"b"_s, std::nullopt), u"hello"_s, false, u"hello"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No hub model is needed, since these answers come from the card and the draft alone.
        // canReply() looks at the route only, so it is true for the blank draft as well.
        MacThreadModel unpaired(c.card, nullptr);
        unpaired.setDraft(c.draft);
        EXPECT_EQ(unpaired.canReply(), c.card.route.has_value());
        EXPECT_EQ(unpaired.canSend(), c.canSend);
        EXPECT_EQ(unpaired.restartPrompt(), c.restartPrompt);
    }
}

}  // namespace
