/*
 * Drives the sending half of the talk controller against a local hub whose replies each test
 * scripts. A draft is put under review, a Delivery is taken from it as a snapshot, and
 * sendReviewed compares that snapshot with the state at the moment of the call. A send that passes
 * goes through Phase::sending and ends either in a notice, which closes the cycle, or back in
 * Phase::choose with a reviewError. The tests count the requests that reached the hub as well as
 * the phase, because a refusal must show in both.
 */
#include "TalkReviewFixture.h"

#include "hub/HubError.h"
#include "talk/TalkHold.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Phase = MacPushToTalk::Phase;

// Unavailable promises that no request went out, so the tests pair it with zero tells. Unconfirmed
// is for a request that left but got no answer, so the text warns against simply sending again.
const QString Unavailable = u"The reviewed destination is unavailable. Nothing was sent."_s;
const QString Unconfirmed = u"Couldn\u2019t confirm this was sent. Check the agent before sending again."_s;

class MacPushToTalkSendTest : public TalkReviewFixture {
protected:
    // Sends what the review shows, as the Send button does.
    void sendPending(bool confirmed = false, bool resend = false)
    {
        // The delivery is taken at the call, so it matches the current review. A test that needs a
        // stale one keeps an earlier result of pending() instead. The third argument marks an
        // automatic send and is false here.
        talk.sendReviewed(pending(), confirmed, false, resend);
    }
    QJsonObject lastTell() const
    {
        // Reads the newest tell, so at least one must have arrived: last() has no answer for an
        // empty list.
        return QJsonDocument::fromJson(localHub.requests("POST", u"/v1/tell"_s).last().body).object();
    }
};

}  // namespace

TEST_F(MacPushToTalkSendTest, aSendThatNoLongerMatchesTheReviewSendsNothing)
{
    const struct {
        const char* name;
        // Changes the state after the delivery was taken, then sends it.
        std::function<void(MacPushToTalk::Delivery)> send;
        // Empty means the refusal is silent and the review stays as it was. Only a lost recipient
        // or a changed pairing gives the user a text.
        std::optional<QString> reviewError;
    } cases[] = {
        {"edited",
         [this](auto delivery) {
             // The draft gains an exclamation mark while the delivery keeps the text it was taken
             // with.
             talk.updateDraft(u"Ship it!"_s, true);
             talk.sendReviewed(delivery, false, false, false);
         },
         std::nullopt},
        {"canonicallyEquivalentBytes",
         [this](auto delivery) {
             // The draft holds é as the single code point U+00E9, the delivery as e followed by
             // U+0301. They look alike and are canonically equivalent, but their UTF-8 bytes
             // differ (C3 A9 against 65 CC 81), so the comparison must be exact.
             MacPushToTalkTestPeer::review(talk, u"Caf\u00e9"_s, sessions[0], safeSuggestion());
             delivery.text = u"Cafe\u0301"_s;
             talk.sendReviewed(delivery, false, false, false);
         },
         std::nullopt},
        {"otherRecipient",
         [this](auto delivery) {
             talk.chooseRecipient(sessions[1]);
             talk.sendReviewed(delivery, false, false, false);
         },
         std::nullopt},
        {"needsConfirmationUnconfirmed",
         [this](auto) {
             // The suggestion is the safe one, so it is the text with its pipe that asks for
             // confirmation. The delivery is fresh and matches; only the missing confirmed flag
             // stops it.
             MacPushToTalkTestPeer::review(talk, u"make | tee log"_s, sessions[0], safeSuggestion());
             talk.sendReviewed(pending(), false, false, false);
         },
         std::nullopt},
        {"appInactive",
         [this](auto delivery) {
             active = false;
             talk.sendReviewed(delivery, false, false, false);
         },
         std::nullopt},
        {"automaticWhileHidden",
         [this](auto delivery) {
             // Visibility matters here because the third argument is true: an automatic send needs
             // the user to be able to see what is about to go.
             echoVisible = false;
             talk.sendReviewed(delivery, false, true, false);
         },
         std::nullopt},
        {"resendWithNothingUnresolved", [this](auto delivery) { talk.sendReviewed(delivery, true, false, true); },
         std::nullopt},
        {"recipientGone",
         [this](auto delivery) {
             // The review targets sessions[0], so this removes the recipient of the delivery
             // already taken.
             sessions.removeFirst();
             talk.sendReviewed(delivery, false, false, false);
         },
         Unavailable},
        {"recipientOffline",
         [this](auto delivery) {
             sessions[0].online = false;
             talk.sendReviewed(delivery, false, false, false);
         },
         Unavailable},
        {"pairingChanged",
         [this](auto delivery) {
             MacPushToTalkTestPeer::remember(talk, talkPairing());
             talk.sendReviewed(delivery, false, false, false);
         },
         Unavailable},
        {"notUnderReview",
         [this](auto delivery) {
             MacPushToTalkTestPeer::enter(talk, Phase::notice);
             talk.sendReviewed(delivery, false, false, false);
         },
         std::nullopt},
    };
    // The cases change shared state such as active, echoVisible and sessions, so each one begins
    // with a restart and a new review.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        review();
        talk.setDraftExposed(true);
        // pending() is evaluated before the case's function runs, so the function receives a
        // snapshot from before its own change.
        c.send(pending());
        EXPECT_NE(talk.phase(), Phase::sending);
        EXPECT_EQ(talk.reviewError(), c.reviewError);
        settle();
    }
    // Each case settled first, which gives a wrongly started request time to reach the hub and be
    // counted.
    EXPECT_EQ(tells(), 0);
}

TEST_F(MacPushToTalkSendTest, theHubsAnswerEndsTheCycleOrReturnsToReview)
{
    const struct {
        const char* name;
        HubReply reply;
        bool muted;
        Phase phase;
        QString notice;
        std::optional<QString> reviewError;
        int chimes;
    } cases[] = {
        {"delivered", deliveredTo(), false, Phase::notice, u"Delivered to t1."_s, std::nullopt, 1},
        {"deliveredMuted", deliveredTo(), true, Phase::notice, u"Delivered to t1."_s, std::nullopt, 0},
        {"queued", deliveredTo(u"t1"_s, u"queued"_s, u"later"_s), false, Phase::notice, u"Queued for t1."_s,
         std::nullopt, 1},
        {"playbackCommand",
         playbackCommand(),
         false, Phase::notice, u"Playback requested."_s, std::nullopt, 0},
        {"lostReply", HubReply::closeBeforeHeaders(), false, Phase::choose, QString(), Unconfirmed, 0},
        {"refused", HubReply::error(422, u"too_long"_s, u"Too long"_s), false, Phase::choose, QString(),
         u"Couldn\u2019t confirm delivery to t1. Hub error 422: too_long"_s, 0},
        {"crossMachine", HubReply::error(403, u"forbidden"_s, {}), false, Phase::choose, QString(),
         crossMachineRefusalMessage(HubError::http(403, QString())), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also clears the unresolved delivery that lostReply leaves behind, which would otherwise
        // block the send of the next case.
        talk.cancel();
        advance(1);  // each send gets a time of its own
        chimes = 0;
        muted = c.muted;
        localHub.on("POST", u"/v1/tell"_s).reply(c.reply);
        review();
        const double before = clock.uptime();
        const qsizetype tellsBefore = tells();
        sendPending();
        // The phase moves within the call itself, before any answer can be handled.
        EXPECT_EQ(talk.phase(), Phase::sending);
        ASSERT_TRUE(sent());
        EXPECT_EQ(tells() - tellsBefore, 1);
        EXPECT_EQ(talk.phase(), c.phase);
        EXPECT_EQ(talk.notice(), c.notice);
        EXPECT_EQ(talk.reviewError(), c.reviewError);
        EXPECT_EQ(chimes, c.chimes);
        // A muted delivery makes no chime but still counts as a voice send, so chimes alone can't
        // decide. Delivered has 1 chime and gives true, deliveredMuted has 0 but is muted and
        // gives true, playbackCommand has 0 unmuted and gives false.
        const bool voiceSent = c.chimes > 0 || c.muted;
        // The stamp of an earlier case may remain, so the check is whether it equals this send's
        // time, not whether it is empty.
        EXPECT_EQ(MacPushToTalkTestPeer::voiceSentAt(talk) == std::optional(before), voiceSent);
        if (c.phase == Phase::choose) {
            EXPECT_EQ(talk.draft(), u"Ship it"_s);  // the draft stays for review
            EXPECT_EQ(talk.target(), std::optional(sessions[0]));
        }
    }
}

TEST_F(MacPushToTalkSendTest, aHubThatWantsConfirmationGetsItNextTime)
{
    localHub.on("POST", u"/v1/tell"_s).reply(HubReply::error(409, u"confirmation_required"_s, {}));
    startCounting();
    // The countdown sends this first tell, not a press: 2.5 seconds are enough for it to run out.
    advance(2.5);
    ASSERT_TRUE(sent());
    EXPECT_EQ(talk.reviewError(), std::optional(u"Your hub wants you to confirm this one."_s));
    // The hub's answer drops the recipient and marks the suggestion risky, so the user has to
    // choose again and the next delivery asks for confirmation.
    EXPECT_FALSE(talk.target().has_value());
    ASSERT_TRUE(talk.suggestion().has_value());
    EXPECT_TRUE(talk.suggestion()->risky);
    EXPECT_TRUE(talk.suggestion()->tripwireRisky);

    talk.chooseRecipient(sessions[0]);
    const MacPushToTalk::Delivery again = pending();
    EXPECT_TRUE(again.needsConfirmation);
    talk.sendReviewed(again, false, false, false);
    EXPECT_EQ(talk.phase(), Phase::choose);
    EXPECT_EQ(tells(), 1);

    localHub.on("POST", u"/v1/tell"_s).reply(deliveredTo());
    // The same delivery that was just refused passes once confirmed, so the refusal did not use it
    // up.
    talk.sendReviewed(again, true, false, false);
    ASSERT_TRUE(sent());
    EXPECT_EQ(talk.notice(), u"Delivered to t1."_s);
    EXPECT_TRUE(lastTell().value(u"confirmed"_s).toBool());
}

TEST_F(MacPushToTalkSendTest, anUnresolvedDeliveryBlocksAllButAConfirmedResend)
{
    localHub.on("POST", u"/v1/tell"_s).reply(HubReply::closeBeforeHeaders());
    startCounting();
    advance(2.5);
    ASSERT_TRUE(sent());
    ASSERT_TRUE(talk.unresolvedDelivery());
    EXPECT_EQ(talk.reviewError(), std::optional(Unconfirmed));
    // Kept to compare with the resend. Under a repeated key a hub may take the second request for
    // a copy of the first.
    const std::optional<QByteArray> firstKey = localHub.lastRequest().header("Idempotency-Key");

    // No new talk, no plain send, no countdown, no unconfirmed or automatic resend.
    talk.press(MacTalkInput::primary, false);
    advance(0.1);
    talk.release(MacTalkInput::primary);
    EXPECT_EQ(talk.phase(), Phase::choose);
    EXPECT_EQ(recordersMade, 0);
    // Three sends that must fail for different reasons: no resend flag, a resend without
    // confirmation, and a confirmed resend that is automatic.
    sendPending();
    talk.sendReviewed(pending(), false, false, true);
    talk.sendReviewed(pending(), true, true, true);
    talk.startCountdown();
    EXPECT_FALSE(talk.counting());
    // Longer than the 2.5 seconds that let the first countdown send, so a countdown started by
    // mistake would show as a second tell.
    advance(3);
    EXPECT_EQ(talk.phase(), Phase::choose);
    EXPECT_EQ(tells(), 1);

    // The confirmed resend goes, under a new key.
    localHub.on("POST", u"/v1/tell"_s).reply(deliveredTo());
    sendPending(true, true);
    ASSERT_TRUE(sent());
    EXPECT_EQ(talk.notice(), u"Delivered to t1."_s);
    EXPECT_FALSE(talk.unresolvedDelivery());
    ASSERT_EQ(tells(), 2);
    EXPECT_NE(localHub.lastRequest().header("Idempotency-Key"), firstKey);

    // Only the end of the cycle clears it: after a cancel the next talk starts.
    localHub.on("POST", u"/v1/tell"_s).reply(HubReply::closeBeforeHeaders());
    review();
    sendPending();
    ASSERT_TRUE(sent());
    ASSERT_TRUE(talk.unresolvedDelivery());
    talk.cancel();
    EXPECT_FALSE(talk.unresolvedDelivery());
    // Waits out the guard that follows a send, so that it can't be what refuses the tap.
    advance(MacTalkPress::PostSendGuardSeconds);
    tap();
    EXPECT_EQ(talk.phase(), Phase::opening);
}

TEST_F(MacPushToTalkSendTest, aLateAnswerChangesNothingOnceTheCycleMovedOn)
{
    // The reply is held back until releaseHeld, which leaves room to move the cycle on while the
    // answer is outstanding.
    localHub.on("POST", u"/v1/tell"_s).reply(deliveredTo().held());
    const struct {
        const char* name;
        std::function<void()> moveOn;
        Phase phase;
    } cases[] = {
        {"cancelled", [this] { talk.cancel(); }, Phase::idle},
        {"pairingChanged", [this] { MacPushToTalkTestPeer::remember(talk, talkPairing()); }, Phase::sending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        review();
        sendPending();
        ASSERT_TRUE(localHub.waitForHeld(1));
        c.moveOn();
        localHub.releaseHeld();
        // The held answer must have left the hub before the checks, or they would pass without a
        // late answer ever being delivered.
        EXPECT_TRUE(spinUntil([&] { return localHub.heldCount() == 0; }));
        settle();
        EXPECT_EQ(talk.phase(), c.phase);
        EXPECT_TRUE(talk.notice().isEmpty());
        EXPECT_FALSE(talk.reviewError().has_value());
        EXPECT_EQ(chimes, 0);
    }
}

TEST_F(MacPushToTalkSendTest, aRecipientGoneBeforeTheCallReturnsToReview)
{
    review();
    sendPending();
    ASSERT_EQ(talk.phase(), Phase::sending);
    // Falls between the change to Phase::sending and the request itself. The recipient is looked
    // up again there, so the send turns back to review with nothing posted.
    sessions.removeFirst();
    settle();
    EXPECT_EQ(talk.phase(), Phase::choose);
    EXPECT_EQ(talk.reviewError(), std::optional(Unavailable));
    EXPECT_EQ(tells(), 0);
}

TEST_F(MacPushToTalkSendTest, aDeliveryTellsTheListeningBeatWhomItAnswered)
{
    localHub.on("POST", u"/v1/listening"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    startRecording();
    advance(1);
    talk.finishRecording();
    // The hold outlives the recording and stays on until the delivery below ends it.
    ASSERT_TRUE(talk.hold() && talk.hold()->isOn());
    MacPushToTalkTestPeer::review(talk, u"Ship it"_s, sessions[0], safeSuggestion());
    sendPending();
    ASSERT_TRUE(sent());
    EXPECT_EQ(talk.notice(), u"Delivered to t1."_s);
    EXPECT_FALSE(talk.hold()->isOn());
    // One post belongs to the hold while it was on, the second reports its end and names the
    // recipient that was answered.
    ASSERT_TRUE(waitUntil([&] { return localHub.requests("POST", u"/v1/listening"_s).size() == 2; }));
    const QJsonObject stopped =
        QJsonDocument::fromJson(localHub.requests("POST", u"/v1/listening"_s).last().body).object();
    EXPECT_EQ(stopped.value(u"on"_s), QJsonValue(false));
    EXPECT_EQ(stopped.value(u"answered"_s).toObject(), (QJsonObject{{u"origin"_s, u"mac"_s}, {u"thread"_s, u"t1"_s}}));
}
