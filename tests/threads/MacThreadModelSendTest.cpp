/*
 * Checks how text leaves the thread model: a draft, a voice message or an action is cleaned,
 * posted to the hub's tell or action route, and tracked by a pending entry whose state follows the
 * answer. The tests read both sides, the request the hub captured and the entry described as text.
 * Entries count up from 1, and a retry or confirmation replaces its entry with the next number, so
 * settled(n) waits for one particular try. Replies are scripted before the send they answer, and
 * held replies let a test change the model while a request is in flight.
 */
#include "ThreadSendFixture.h"

#include "hub/HubError.h"
#include "hub/MacTalkRefusal.h"

using namespace Qt::StringLiterals;

namespace {

constexpr const char* Delivered = R"({"id":"d1","status":"delivered","target":{"origin":"studio","thread":"t1"}})";
constexpr const char* Queued = R"({"id":"d1","status":"queued","target":{"origin":"studio","thread":"t1"}})";

// A queued tell is answered 202: a bare "queued" with 200 proves nothing.
HubReply tellReply(const char* record)
{
    // This compares pointers, not text, so the 202 depends on the caller passing the Queued
    // constant itself; a copy of the same JSON would be answered with 200.
    return HubReply::status(record == Queued ? 202 : 200).body(record, "application/json");
}

// The actions listed here are what the thread offers; openRunningThread relies on "steer" among
// them for canSteer().
QJsonObject detail(const QJsonArray& actions)
{
    return {{u"origin"_s, u"studio"_s}, {u"thread"_s, u"z5:t1"_s}, {u"status"_s, u"running"_s}, {u"actions"_s, actions}};
}

class MacThreadModelSendTest : public ThreadSendFixture {
protected:
    // A thread that runs and offers steer and restart.
    MacThreadModel& openRunningThread()
    {
        // Both replies have to be in place before load() runs, since the messages and the offered
        // actions come from separate routes.
        hub.on("GET", u"/v1/thread"_s).reply(HubReply::json(QJsonObject{{u"messages"_s, QJsonArray()}, {u"status"_s, u"running"_s}}));
        hub.on("GET", u"/v1/z5/detail"_s).reply(HubReply::json(detail({u"steer"_s, u"restart"_s})));
        SessionCard running = sendCard(u"z5:t1"_s);
        MacThreadModel& opened = openThread(running);
        runTask(opened.load());
        // EXPECT and not ASSERT, because the function returns a reference and gtest's ASSERT
        // macros need a void one.
        EXPECT_TRUE(opened.canSteer());
        return opened;
    }

    // Takes the id from the last entry, so it can be called repeatedly on one thread while older
    // entries stay in the list. This works because a text send adds its entry before send()
    // returns. A thread must be open already.
    std::string sendDraftWith(const HubReply& reply)
    {
        hub.on("POST", u"/v1/tell"_s).reply(reply);
        thread->setDraft(u"hello"_s);
        thread->send();
        return describe(settled(thread->pending().last().id).state);
    }
};

}  // namespace

TEST_F(MacThreadModelSendTest, composerSendsTheCleanedDraftAsAQueuedMessage)
{
    MacThreadModel& opened = openThread();
    hub.on("POST", u"/v1/tell"_s).reply(tellReply(Delivered));
    // Each part of the draft tests one rule: outer blanks are trimmed, CRLF becomes a plain line
    // break, and the control character U+0007 is dropped. What is left is "first line\nsecond
    // line".
    opened.setDraft(u"  first line\r\nsecond\u0007 line \n"_s);
    ASSERT_TRUE(opened.canSend());
    opened.send();

    EXPECT_EQ(opened.draft(), QString());  // at once, before the hub answers
    ASSERT_EQ(opened.pending().size(), 1);
    EXPECT_EQ(opened.pending()[0].id, 1);
    EXPECT_EQ(opened.pending()[0].via, u"text"_s);
    EXPECT_EQ(opened.pending()[0].text, u"first line\nsecond line"_s);
    EXPECT_EQ(describe(settled(1).state), "sent Delivered");
    const HubRequest sent = hub.requests("POST", u"/v1/tell"_s).first();
    // The whole body is compared, so an extra field, such as an unasked "confirmed", would fail
    // here.
    EXPECT_EQ(bodyOf(sent), (QJsonObject{{u"origin"_s, u"studio"_s}, {u"thread"_s, u"t1"_s},
                                         {u"text"_s, u"first line\nsecond line"_s}, {u"via"_s, u"text"_s}}));
    // A missing header becomes an empty array of size 0, so this checks both its presence and its
    // length.
    EXPECT_EQ(sent.header("Idempotency-Key").value_or(QByteArray()).size(), 32);
    EXPECT_TRUE(opened.isRunning());  // delivered: the agent's reply is awaited
    // The delivery does not count as reading: lastRead stays below every real time.
    EXPECT_EQ(opened.lastRead(), -std::numeric_limits<double>::infinity());
}

TEST_F(MacThreadModelSendTest, eachTellAnswerGivesItsEntryState)
{
    openThread();
    const struct {
        const char* name;
        HubReply reply;
        std::string state;
        bool awaitingReply;
    } cases[] = {
        {"queued", tellReply(Queued), "sent Queued", false},
        {"lostAnswer", HubReply::closeBeforeHeaders(), "failed Couldn't confirm delivery | Check before sending again.", false},
        {"notReady", HubReply::error(409, u"not_ready"_s, {}), "failed Fix the build can't take messages yet | Nothing was sent.", false},
        {"refused", HubReply::error(400, u"too_long"_s, {}), "failed Your Corvane refused that message | too_long", false},
        {"otherStatus", HubReply::error(422, u"bad_text"_s, {}),
         "failed Your Corvane had a problem | Error 422: bad_text. Nothing was sent.", false},
        {"talkRefusal", HubReply::error(409, u"idempotency_conflict"_s, {}),
         "failed " + MacTalkRefusal::refused().localizedDescription().toStdString() + " | -", false},
    };
    // All cases share one thread, so each also shows that the failures before it did not block the
    // next send.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request list keeps growing, so the difference is what counts. It must be exactly one
        // even for the lost answer, which the model may not resend by itself.
        const qsizetype tellsBefore = hub.requests("POST", u"/v1/tell"_s).size();
        EXPECT_EQ(sendDraftWith(c.reply), c.state);
        EXPECT_EQ(hub.requests("POST", u"/v1/tell"_s).size() - tellsBefore, 1);
        EXPECT_EQ(thread->isRunning(), c.awaitingReply);
    }
    // These failures belong to their entries; none becomes a problem of the thread, as a 404 does
    // in the next test.
    EXPECT_FALSE(thread->problem());
}

TEST_F(MacThreadModelSendTest, aGoneThreadStopsSending)
{
    openThread();
    // A 404 marks the whole thread as gone, besides failing the entry.
    EXPECT_EQ(sendDraftWith(HubReply::error(404, u"not_found"_s, {})),
              "failed Fix the build is gone | That session has ended. Nothing was sent.");
    ASSERT_TRUE(thread->problem());
    EXPECT_EQ(thread->problem()->kind, ThreadProblem::Kind::gone);
    thread->setDraft(u"again"_s);
    EXPECT_FALSE(thread->canReply());
    EXPECT_FALSE(thread->canSend());
    // Refused without a new entry: the one counted below is the failed message from before.
    thread->send();
    EXPECT_EQ(thread->draft(), u"again"_s);  // kept
    EXPECT_EQ(thread->pending().size(), 1);
}

TEST_F(MacThreadModelSendTest, blankDraftOrNoRouteSendsNothing)
{
    SessionCard noRoute = sendCard();
    noRoute.route.reset();
    // Each round has a single reason to refuse the draft: with a route the text is blank, without
    // one the text is fine but has nowhere to go.
    for (const SessionCard& card : {sendCard(), noRoute}) {
        MacThreadModel& opened = openThread(card);
        opened.setDraft(card.route ? u" \r\n\t"_s : u"hi"_s);
        EXPECT_FALSE(opened.canSend());
        opened.send();
        // Voice text is passed in directly, so a blank draft does not stop it; a missing route
        // does.
        opened.sendText(u"hi"_s, u"voice"_s, false);
        EXPECT_EQ(opened.pending().size(), card.route ? 1 : 0);  // the voice text still goes where a route is
    }
}

TEST_F(MacThreadModelSendTest, aConfirmationResendsConfirmedAsANewEntry)
{
    MacThreadModel& opened = openThread();
    hub.on("POST", u"/v1/tell"_s).reply(HubReply::error(409, u"confirmation_required"_s, {}));
    opened.setDraft(u"deploy it"_s);
    opened.send();
    EXPECT_EQ(describe(settled(1).state), "confirm");

    opened.retryPending(1);  // not a failure: nothing happens
    EXPECT_EQ(opened.pending().size(), 1);
    hub.on("POST", u"/v1/tell"_s).reply(tellReply(Delivered));
    opened.confirmPending(1);
    // The confirmed message takes the place of the old entry at once, so the count stays at 1
    // while the id moves to 2.
    ASSERT_EQ(opened.pending().size(), 1);
    EXPECT_EQ(opened.pending()[0].id, 2);
    EXPECT_EQ(describe(settled(2).state), "sent Delivered");
    const QList<HubRequest> tells = hub.requests("POST", u"/v1/tell"_s);
    ASSERT_EQ(tells.size(), 2);
    EXPECT_FALSE(bodyOf(tells[0]).contains(u"confirmed"_s));
    EXPECT_EQ(bodyOf(tells[1]).value(u"confirmed"_s), true);
    // The confirmed message is a new request. Under the old key it would count as a repeat of the
    // one already answered with 409.
    EXPECT_NE(tells[0].header("Idempotency-Key"), tells[1].header("Idempotency-Key"));
}

TEST_F(MacThreadModelSendTest, steerAndRestartGoAsActionsOfARunningThread)
{
    MacThreadModel& opened = openRunningThread();
    hub.on("POST", u"/v1/z5/action"_s).reply(HubReply::json(ok()));
    opened.setSendMode(MacThreadModel::SendMode::steer);
    opened.setDraft(u" look at the logs "_s);
    opened.send();
    // The action's result text differs from a tell's: "Steered" or "Restarted" instead of
    // "Delivered" or "Queued".
    EXPECT_EQ(describe(settled(1).state), "sent Steered");
    EXPECT_EQ(opened.pending()[0].via, u"steer"_s);

    opened.setSendMode(MacThreadModel::SendMode::restart);
    opened.setDraft(u"start over"_s);
    opened.send();
    EXPECT_EQ(describe(settled(2).state), "sent Restarted");
    // A restart leaves the shown status at running.
    EXPECT_EQ(opened.status(), u"running"_s);

    const QList<HubRequest> actions = hub.requests("POST", u"/v1/z5/action"_s);
    ASSERT_EQ(actions.size(), 2);
    // Actions name the thread in full, "z5:t1", where a tell splits it into the origin and "t1".
    // The blanks around the draft are trimmed here too.
    EXPECT_EQ(bodyOf(actions[0]), (QJsonObject{{u"origin"_s, u"studio"_s}, {u"thread"_s, u"z5:t1"_s},
                                               {u"action"_s, u"steer"_s}, {u"text"_s, u"look at the logs"_s}}));
    EXPECT_EQ(bodyOf(actions[1]).value(u"action"_s), u"restart"_s);
    // Each action's own id is its idempotency key.
    const QByteArray key = actions[0].header("Idempotency-Key").value_or(QByteArray());
    // Parsing gives a null UUID for a missing header as well as for a malformed one, so one check
    // covers both.
    EXPECT_FALSE(QUuid::fromString(QString::fromLatin1(key)).isNull());
    EXPECT_NE(key, actions[1].header("Idempotency-Key"));
    EXPECT_TRUE(hub.requests("POST", u"/v1/tell"_s).isEmpty());
}

TEST_F(MacThreadModelSendTest, aModeTheThreadNoLongerOffersSendsAQueuedMessage)
{
    MacThreadModel& opened = openThread();  // idle: no actions offered
    hub.on("POST", u"/v1/tell"_s).reply(tellReply(Queued));
    // The mode can be set although the thread does not offer it; the choice between action and
    // tell is made when sending.
    opened.setSendMode(MacThreadModel::SendMode::steer);
    opened.setDraft(u"later"_s);
    opened.send();
    EXPECT_EQ(describe(settled(1).state), "sent Queued");
    EXPECT_EQ(opened.pending()[0].via, u"text"_s);
    // The fallback applies to this message only, and the chosen mode stays as it was.
    EXPECT_EQ(opened.sendMode(), MacThreadModel::SendMode::steer);
    EXPECT_TRUE(hub.requests("POST", u"/v1/z5/action"_s).isEmpty());
}

TEST_F(MacThreadModelSendTest, aFailedSteerIsRetriedAsANewEntry)
{
    MacThreadModel& opened = openRunningThread();
    // The hub answered that it was busy, so the steer is known not to have gone through and the
    // state ends in the retry mark that retryPending needs.
    hub.on("POST", u"/v1/z5/action"_s).reply(HubReply::error(503, u"connection_limit"_s, {}));
    // Called directly, which leaves the draft and the send mode out of the test.
    opened.sendZ5Action(u"hurry"_s, false, u"steer"_s);
    EXPECT_EQ(describe(settled(1).state), "failed Couldn't send | " + HubError::busy().localizedDescription().toStdString()
                                              + " | retry");

    hub.on("POST", u"/v1/z5/action"_s).reply(HubReply::json(ok()));
    opened.retryPending(1);
    ASSERT_EQ(opened.pending().size(), 1);
    EXPECT_EQ(opened.pending()[0].id, 2);
    EXPECT_EQ(opened.pending()[0].text, u"hurry"_s);
    EXPECT_EQ(describe(settled(2).state), "sent Steered");
}

TEST_F(MacThreadModelSendTest, aSteerWhoseAnswerWasLostIsNotRetried)
{
    MacThreadModel& opened = openRunningThread();
    // The connection closes after the request was received, so the steer may have taken effect.
    // Repeating it could steer twice, so the entry offers no retry.
    hub.on("POST", u"/v1/z5/action"_s).reply(HubReply::closeBeforeHeaders());
    opened.sendZ5Action(u"hurry"_s, false, u"steer"_s);
    EXPECT_EQ(describe(settled(1).state),
              "failed No answer from your Corvane | It may not have arrived. Check with Fix the build before sending again.");
    EXPECT_EQ(hub.requests("POST", u"/v1/z5/action"_s).size(), 1);
    opened.retryPending(1);
    EXPECT_EQ(opened.pending().size(), 1);
    // A wrong retry would reach the hub later and not during the call, so the count is watched for
    // 200 ms.
    EXPECT_FALSE(spinUntil([&] { return hub.requests("POST", u"/v1/z5/action"_s).size() > 1; },
                           std::chrono::milliseconds(200)));
    EXPECT_FALSE(opened.problem());
}

TEST_F(MacThreadModelSendTest, anUnconfirmedVoiceMessageGoesBackToReview)
{
    MacThreadModel& opened = openThread();
    int announced = 0;
    opened.install(MacThreadModel::Hooks{.onDictationStateChanged = [&] { ++announced; }});
    opened.sendText(u"rm -rf build; make"_s, u"voice"_s, false);  // refused by the tell call itself
    // The refusal comes back asynchronously. The entry is then removed and its text returns as a
    // voice draft, with the hook called once.
    ASSERT_TRUE(waitUntil([&] { return opened.voice().has_value(); }));
    EXPECT_TRUE(opened.pending().isEmpty());
    EXPECT_EQ(opened.voice()->text, u"rm -rf build; make"_s);
    EXPECT_TRUE(opened.voice()->risky);
    EXPECT_TRUE(opened.voice()->tripwireRisky);
    EXPECT_FALSE(opened.voice()->ends);
    EXPECT_EQ(opened.voice()->cooldownTotal, 2.0);
    EXPECT_EQ(announced, 1);
    // No request reached the hub, which shows that the text was stopped on this side.
    EXPECT_TRUE(hub.requests("POST", u"/v1/tell"_s).isEmpty());
}

TEST_F(MacThreadModelSendTest, aReturnedVoiceMessageLeavesANewerDraftAlone)
{
    MacThreadModel& opened = openThread();
    // held() keeps the answer back until releaseHeld(), which opens a gap for a newer dictation.
    hub.on("POST", u"/v1/tell"_s).reply(HubReply::error(409, u"confirmation_required"_s, {}).held());
    opened.sendText(u"ship the fix"_s, u"voice"_s, false);
    // The request must have arrived before the voice draft is set, so that the newer draft appears
    // while the message is in flight.
    ASSERT_TRUE(hub.waitForHeld(1));
    VoiceDraft newer;
    newer.text = u"a newer dictation"_s;
    MacThreadModelTestPeer::setVoice(opened, newer);
    hub.releaseHeld();

    // With the voice draft already taken, the message cannot go back there as in the test before,
    // so it stays in the list as an entry.
    EXPECT_EQ(describe(settled(1).state), "confirm");  // the returned message waits for confirmation
    EXPECT_EQ(opened.voice(), newer);
}

TEST_F(MacThreadModelSendTest, aDeliveredVoiceMessageChimesAndIsNoted)
{
    MacThreadModel& opened = openThread();
    QList<bool> chimes;
    MacThreadModel::VoiceHooks hooks;
    hooks.playSendEarcon = [&](bool muted) { chimes.append(muted); };
    opened.install(hooks);
    hub.on("POST", u"/v1/tell"_s).reply(tellReply(Delivered));
    // Moves the clock off its starting value, so the time compared at the end is one set by this
    // send.
    advance(7);
    opened.sendText(u"line one\nline two"_s, u"voice"_s, false);
    // Spoken text is joined into one line, while a typed draft keeps its line breaks.
    EXPECT_EQ(opened.pending()[0].text, u"line one line two"_s);
    EXPECT_EQ(describe(settled(1).state), "sent Delivered");
    EXPECT_EQ(bodyOf(hub.requests("POST", u"/v1/tell"_s).first()).value(u"via"_s), u"voice"_s);
    // One element means one chime, and false is the muted flag it was given.
    EXPECT_EQ(chimes, QList<bool>{false});
    EXPECT_EQ(opened.lastVoiceSentAt(), clock.uptime());
}

TEST_F(MacThreadModelSendTest, anAnswerAfterThePairingChangedLeavesTheEntrySending)
{
    MacThreadModel& opened = openThread();
    // A 404 would normally fail the entry and mark the thread as gone, so any use of the late
    // answer would be visible.
    hub.on("POST", u"/v1/tell"_s).reply(HubReply::error(404, u"not_found"_s, {}).held());
    opened.setDraft(u"hello"_s);
    opened.send();
    ASSERT_TRUE(hub.waitForHeld(1));
    const qint64 generation = model->pairingGeneration();
    runTask(model->forgetPairing(hubPairing()));
    // Without a changed generation the rest would prove nothing, so the test stops here if
    // forgetting had no effect.
    ASSERT_NE(model->pairingGeneration(), generation);
    hub.releaseHeld();

    // Nothing signals a dropped answer, so the entry is watched for 300 ms and must stay in
    // Sending throughout.
    EXPECT_FALSE(spinUntil([&] { return opened.pending()[0].state != PendingMessage::State(PendingMessage::Sending{}); },
                           std::chrono::milliseconds(300)));
    opened.setDraft(u"again"_s);
    opened.send();  // no request without this model's pairing
    // The new message still gets an entry, but it stays in sending; the single tell counted below
    // is the first one.
    EXPECT_EQ(describe(opened.pending().last().state), "sending");
    EXPECT_EQ(hub.requests("POST", u"/v1/tell"_s).size(), 1);
}
