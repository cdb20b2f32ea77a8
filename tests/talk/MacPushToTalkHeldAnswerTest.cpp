/*
 * Checks what becomes of a spoken answer that the hub holds back for confirmation. Tests script
 * the hub's replies, obtain the held answer through a recorded capture, confirm it, then compare
 * the phase, the texts shown and the number of answer POSTs the hub received. Replies are
 * registered per method and path and the latest one counts, so where each `on(...)` call stands
 * relative to holdAnswer() and confirm() decides what the capture sees and what the confirmation
 * sees.
 */
#include "talk/MacPushToTalk.h"

#include "talk/TalkOverTestHub.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Phase = MacPushToTalk::Phase;

// Expected whenever the POST failed and reading the card back did not settle the outcome.
const QString Unconfirmed = u"Couldn\u2019t confirm this was sent. Check the agent before sending again."_s;
const QString AnswerGone = u"This answer is no longer available."_s;
const QString AnswerPath = u"/v1/cards/card_1/answer"_s;
const QString CardPath = u"/v1/cards/card_1"_s;

// The card's question as the hub shows it, still waiting for an answer until 2099.
HubReply cardDetail(const char* state = "pending")
{
    // `state` fills only the card's outer state; the ask inside stays "pending" in every variant.
    return HubReply::status(200).body(
        QByteArray(R"({"id":"card_1","state":")") + state
            + R"(","origin":"mac","thread":"t1","message":{"content":[{"type":"ask","state":"pending",)"
              R"("question":"Proceed?","options":["Yes","No"],"expiresAt":"2099-01-01T00:00:00Z"}]}})",
        "application/json");
}

// Serves both as the reply to the POST and, in the "settled" case, as the card read back
// afterwards. Index 1 counts from zero, so it is the "No" of cardDetail() and matches the index
// held by the capture.
HubReply answeredReply()
{
    return HubReply::json(QJsonObject{{u"id"_s, u"card_1"_s},
                                      {u"state"_s, u"answered"_s},
                                      {u"index"_s, 1},
                                      {u"origin"_s, u"mac"_s},
                                      {u"thread"_s, u"t1"_s}});
}

// A capture aimed at thread t1 that the hub routed as a held answer to its question.
class MacPushToTalkHeldAnswerTest : public TalkOverTestHub {
protected:
    MacPushToTalkHeldAnswerTest()
    {
        preferred = sessions[0];
        // holdAnswer() depends on this verdict: the card and index in it are what the review later
        // offers for confirmation.
        localHub.on("POST", u"/v1/utterance"_s)
            .reply(HubReply::json(QJsonObject{{u"verdict"_s, u"card_retry"_s},
                                              {u"transcript"_s, u"no"_s},
                                              {u"card"_s, u"card_1"_s},
                                              {u"index"_s, 1},
                                              {u"risky"_s, true}}));
        localHub.on("GET", CardPath).reply(cardDetail());
    }

    // Records the capture; the held answer then waits for confirmation.
    std::optional<HeldCardAnswer> holdAnswer()
    {
        // Drops whatever the previous round left, so this can run repeatedly in one test.
        talk.cancel();
        advance(1);
        recordAndProcess();
        // An ASSERT cannot be used in a function that returns a value, so callers must check the
        // optional themselves.
        EXPECT_EQ(talk.phase(), Phase::choose);
        return talk.suggestion() ? talk.suggestion()->heldAnswer : std::nullopt;
    }
    // Confirms and waits for the hub's result.
    void confirm(const HeldCardAnswer& answer, bool resend = false)
    {
        // A refused confirmation never enters sending, so only an accepted one has a result to
        // wait for.
        talk.confirmHeldAnswer(answer, resend);
        if (talk.phase() == Phase::sending)
            waitUntil([this] { return talk.phase() != Phase::sending; });
    }
    // Counts since the fixture was built, not since the last capture; loops have to compare
    // against an earlier count.
    qsizetype answersSent() const { return localHub.requests("POST", AnswerPath).size(); }
};

// A 500 leaves the result unknown, so the card read back decides: answered or closed ends in a
// notice, while pending or unreadable returns to the review as unresolved. A 410 is a definite
// refusal, so nothing stays unresolved even though the card still reads pending.
TEST_F(MacPushToTalkHeldAnswerTest, aConfirmedAnswerEndsAsTheHubAnswered)
{
    const struct {
        const char* name;
        HubReply reply;
        HubReply cardAfter;  // the card as the hub shows it after an unconfirmed answer
        Phase phase;
        QString notice;
        std::optional<QString> reviewError;
        bool unresolved;
        // True only when the attempt is unresolved and the card was read back as still pending.
        bool cardOpen;
    } cases[] = {
        {"answered", answeredReply(), cardDetail(), Phase::notice, u"Answered"_s, {}, false, false},
        {"settled",
         HubReply::error(500, u"broken"_s, {}),
         answeredReply(),
         Phase::notice,
         u"The card already shows this answer. This attempt is unconfirmed."_s,
         {},
         false,
         false},
        {"closed",
         HubReply::error(500, u"broken"_s, {}),
         cardDetail("closed"),
         Phase::notice,
         u"This question is closed."_s,
         {},
         false,
         false},
        {"pending", HubReply::error(500, u"broken"_s, {}), cardDetail(), Phase::choose, {}, Unconfirmed, true, true},
        {"unknown",
         HubReply::error(500, u"broken"_s, {}),
         HubReply::error(404, u"gone"_s, {}),
         Phase::choose,
         {},
         Unconfirmed,
         true,
         false},
        {"lateAnswer",
         HubReply::error(410, u"expired"_s, {}),
         cardDetail(),
         Phase::choose,
         {},
         u"The hub refused this send."_s,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left its own card reply behind; the capture needs the pending card
        // again.
        localHub.on("GET", CardPath).reply(cardDetail());
        const std::optional<HeldCardAnswer> answer = holdAnswer();
        ASSERT_TRUE(answer);
        // Swapped after the capture and before the confirmation, so only the confirmation meets
        // these replies.
        localHub.on("POST", AnswerPath).reply(c.reply);
        localHub.on("GET", CardPath).reply(c.cardAfter);
        const qsizetype before = answersSent();
        confirm(*answer);
        EXPECT_EQ(answersSent(), before + 1);
        EXPECT_EQ(talk.phase(), c.phase);
        EXPECT_EQ(talk.notice(), c.notice);
        EXPECT_EQ(talk.reviewError(), c.reviewError);
        EXPECT_EQ(talk.unresolvedDelivery(), c.unresolved);
        EXPECT_EQ(talk.unconfirmedCardIsOpen(), c.cardOpen);
        EXPECT_EQ(talk.suggestion().has_value(), c.phase == Phase::choose) << "the review keeps its answer";
    }
}

TEST_F(MacPushToTalkHeldAnswerTest, anAnswerLeftPendingIsSentAgainOnlyAsAConfirmedResend)
{
    const std::optional<HeldCardAnswer> held = holdAnswer();
    ASSERT_TRUE(held);
    const HeldCardAnswer& answer = *held;
    // The card still reads pending from the constructor's reply, which makes this attempt
    // unresolved but open to a resend.
    localHub.on("POST", AnswerPath).reply(HubReply::error(500, u"broken"_s, {}));
    confirm(answer);
    ASSERT_TRUE(talk.unconfirmedCardIsOpen());

    confirm(answer);  // a plain confirm while the first is unresolved
    EXPECT_EQ(answersSent(), 1);
    EXPECT_EQ(talk.phase(), Phase::choose);

    localHub.on("POST", AnswerPath).reply(answeredReply());
    confirm(answer, true);
    EXPECT_EQ(talk.phase(), Phase::notice);
    EXPECT_EQ(talk.notice(), u"Answered"_s);
    const QList<HubRequest> sent = localHub.requests("POST", AnswerPath);
    ASSERT_EQ(sent.size(), 2);
    // A resend is a new attempt, not a replay of the first request, so the two must not share a
    // key.
    EXPECT_NE(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key")) << "each attempt has its key";

    // After an unknown result the card may be closed: nothing is sent again.
    const std::optional<HeldCardAnswer> heldAgain = holdAnswer();
    ASSERT_TRUE(heldAgain);
    const HeldCardAnswer& second = *heldAgain;
    localHub.on("POST", AnswerPath).reply(HubReply::error(500, u"broken"_s, {}));
    localHub.on("GET", CardPath).reply(HubReply::error(404, u"gone"_s, {}));
    confirm(second);
    ASSERT_TRUE(talk.unresolvedDelivery());
    ASSERT_FALSE(talk.unconfirmedCardIsOpen());
    confirm(second, true);
    // Two sends from the first round plus the failed one here; the refused resend adds none.
    EXPECT_EQ(answersSent(), 3);
    EXPECT_EQ(talk.reviewError(), Unconfirmed);
}

// Each case changes one condition between the capture and the confirmation. All must end alike:
// still in review, with the answer reported gone and no POST made.
TEST_F(MacPushToTalkHeldAnswerTest, anAnswerThatNoLongerAppliesIsNotSent)
{
    const struct {
        const char* name;
        std::function<void(HeldCardAnswer&)> meanwhile;
    } cases[] = {
        {"expiresNow", [this](HeldCardAnswer& answer) { clock.setWallSeconds(answer.expiresAt.toSecsSinceEpoch()); }},
        {"panelNotKey", [this](HeldCardAnswer&) { active = false; }},
        {"rePaired",
         [this](HeldCardAnswer&) {
             // Same address but another token, so only the pairing differs.
             localTalkHub =
                 std::make_shared<HubClientTalkHub>(HubClient(Pairing(localHub.baseUrl().toString(), u"token-2"_s)));
         }},
        {"threadGone", [this](HeldCardAnswer&) { sessions.removeFirst(); }},
        {"anotherAnswer", [](HeldCardAnswer& answer) { answer.index = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<MacTalkHub> paired = localTalkHub;
        const QList<SessionCard> listed = sessions;
        // Mutable because "anotherAnswer" changes this copy's index from 1 to 0, so it no longer
        // matches the answer under review.
        std::optional<HeldCardAnswer> answer = holdAnswer();
        ASSERT_TRUE(answer);
        c.meanwhile(*answer);
        confirm(*answer);
        EXPECT_EQ(talk.phase(), Phase::choose);
        EXPECT_EQ(talk.reviewError(), AnswerGone);
        EXPECT_EQ(answersSent(), 0);
        // Undoes every possible change, so the next case fails for its own reason only.
        localTalkHub = paired;
        sessions = listed;
        active = true;
        // Returns to a time before the card's expiry. "expiresNow" sets the clock to exactly that
        // moment, which already counts as expired.
        clock.setWallSeconds(1'700'000'000.0);
    }
}

}  // namespace
