/*
 * Feeds hub replies to tellOutcome and compares what it returns or throws, as text, with the
 * expected ending. Most rows start from a reply that proves its outcome and change one piece of
 * it, so a failing row points at a single rule. The digest of the test's key is put into each body
 * just before the call, which makes a receipt belong to that key unless the row says otherwise.
 */
#include "hub/TellOutcome.h"

#include "TalkCallTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A receipted hub's full answer: this key, first-hand, for m1/t1, and an older record that agrees.
constexpr const char* Agreeing =
    R"({"receipt":{"outcome":"delivered","route":"tell","at":"2026-01-02T03:04:05Z","origin":"m1","thread":"t1",)"
    R"("deliveryId":"d1","keySha256":"@digest@"},"replayed":false,)"
    R"("id":"d1","status":"delivered","target":{"origin":"m1","thread":"t1"}})";

// A fragment without braces. A row puts either an opening brace or speechReceipt in front of it
// and closes it with the status under test.
constexpr const char* SpeechReply =
    R"("verdict":"speech_command","transcript":"again","address":"","message":"","command":"repeat",)"
    R"("risky":false,"candidates":[],"sessions":[])";

struct Case {
    const char* name;
    int status;
    std::string body;
    // When set, a delivery record alone is not enough: the same 202 queued record ends as "queued"
    // without the flag and as "none" with it. A 404 with a code likewise counts as a refusal only
    // without the flag.
    bool receiptsAdvertised;
    // "none" means that the reply proves nothing either way, which is different from a refusal;
    // refusals and errors appear by their own names.
    std::string ending;
    // One row replaces this with a blank label. Its target is a lone zero-width space, which
    // cleans to nothing, and two empty labels must not count as a match.
    SessionCard recipient = recipientCard();
};

}  // namespace

// For a delivery, a receipt counts when it is for this key and thread, has a readable time, is
// explicitly marked as not replayed and agrees with the record beside it. A confirmation request
// stands without a receipt or with a refused one, but a receipt that says queued contradicts it. A
// server error proves nothing, even with a code.
TEST(TellOutcome, provesOnlyWhatTheReplyProves)
{
    const std::string agreeing = Agreeing;
    const std::string speech = SpeechReply;
    // No receipt and no detail. Under status 200 a bare "queued" stays unproven; either a detail
    // or status 202 makes it count.
    const std::string legacyOnly = R"({"id":"d1","status":"queued","target":{"origin":"m1","thread":"t1"}})";
    // Left open after the trailing comma so that the speech fields can follow. It names no thread,
    // since a playback command is settled without being delivered to one.
    const std::string speechReceipt =
        R"({"receipt":{"outcome":"settled","route":"tell","at":"2026-01-02T03:04:05Z","keySha256":"@digest@"},)"
        R"("replayed":false,)";
    // The replaced pieces are chosen to hit one place. With its trailing comma, the t1 thread
    // matches in the receipt and not in the record, and "id" does not match inside "deliveryId".
    const Case cases[] = {
        {"receiptAndRecordAgree", 200, agreeing, true, "delivered"},
        {"replayedAbsent", 200, replaced(agreeing, R"("replayed":false,)", ""), true, "none"},
        {"replayedTrue", 200, replaced(agreeing, R"("replayed":false)", R"("replayed":true)"), true, "none"},
        {"recordSaysQueued", 200, replaced(agreeing, R"("status":"delivered")", R"("status":"queued","detail":"x")"),
         true, "none"},
        {"deliveryIdDiffersFromRecord", 200, replaced(agreeing, R"("id":"d1")", R"("id":"d2")"), true, "none"},
        {"receiptOfAnotherKey", 200, replaced(agreeing, "@digest@", std::string(64, 'a')), true, "none"},
        {"receiptOfAnotherThread", 200, replaced(agreeing, R"("thread":"t1",)", R"("thread":"t9",)"), true, "none"},
        {"receiptWithUnreadableTime", 200, replaced(agreeing, "2026-01-02T03:04:05Z", "yesterday"), true, "none"},
        {"recordForAnotherTarget", 200, replaced(agreeing, R"("thread":"t1"}})", R"("thread":"t2"}})"), true, "none"},
        {"unanswered", 200, replaced(agreeing, R"("replayed":false,)", R"("replayed":false,"unanswered":true,)"), true,
         "none"},
        {"bareQueuedIsUnconfirmed", 200, legacyOnly, false, "none"},
        {"queuedWithDetail", 200, replaced(legacyOnly, R"("queued")", R"("queued","detail":"busy")"), false, "queued"},
        {"queuedAccepted", 202, legacyOnly, false, "queued"},
        {"recordWithoutReceiptWhileAdvertised", 202, legacyOnly, true, "none"},
        {"recordWithReplayedFlag", 202, replaced(legacyOnly, "{", R"({"replayed":false,)"), false, "none"},
        {"recordMatchedByLabel", 200, R"({"id":"d1","status":"delivered","target":"Fix the build"})", false,
         "delivered"},
        {"labelOfAnotherThread", 200, R"({"id":"d1","status":"delivered","target":"Other"})", false, "none"},
        {"labelBlankAfterCleaning", 200, "{\"id\":\"d1\",\"status\":\"delivered\",\"target\":\"\\u200b\"}", false,
         "none", recipientCard(QStringLiteral("m1"), QStringLiteral("t1"), QString())},
        {"recordWithoutId", 200, R"({"id":"","status":"delivered","target":"Fix the build"})", false, "none"},
        {"recordFailed", 200, R"({"id":"d1","status":"failed","detail":"agent\u0007 gone","target":"Fix the build"})",
         false, "MacTalkRefusal.deliveryFailed 'agent gone'"},
        {"failedRecordBesideReceipt", 200,
         replaced(agreeing, R"("status":"delivered")", R"("status":"failed","detail":"x")"), true, "none"},
        {"notFoundWithCode", 404, R"({"code":"no_thread"})", false, "http 404 'no_thread'"},
        {"notFoundWithCodeWhileAdvertised", 404, R"({"code":"no_thread"})", true, "none"},
        {"serverErrorWithCode", 500, R"({"code":"broken"})", false, "none"},
        {"confirmationWithoutReceipt", 409, R"({"code":"confirmation_required"})", true,
         "HubError.confirmationRequired"},
        {"confirmationThroughRefusedReceipt", 409,
         R"({"code":"confirmation_required","replayed":false,"receipt":{"outcome":"refused","route":"tell",)"
         R"("at":"2026-01-02T03:04:05Z","code":"confirmation_required","keySha256":"@digest@"}})",
         true, "HubError.confirmationRequired"},
        {"confirmationWithQueuedReceipt", 409,
         R"({"code":"confirmation_required","replayed":false,"receipt":{"outcome":"queued","route":"tell",)"
         R"("at":"2026-01-02T03:04:05Z","deliveryId":"d1","origin":"m1","thread":"t1","keySha256":"@digest@"}})",
         true, "none"},
        {"forbiddenWithoutReceipt", 403, R"({"code":"forbidden"})", false, "http 403 ''"},
        {"receiptsFull", 429, R"({"code":"receipts_full"})", true, "MacTalkRefusal.receiptsFull"},
        {"unauthorized", 401, "", true, "HubError.unauthorized"},
        {"notAnEnvelope", 200, R"(["delivered"])", false, "none"},
        {"playbackWithReceipt", 200, speechReceipt + speech + R"(,"status":"ok"})", true, "command dispatched"},
        {"playbackWithoutReceipt", 200, "{" + speech + R"(,"status":"ok"})", false, "command dispatched"},
        {"playbackWithUnknownStatus", 200, "{" + speech + R"(,"status":"later"})", false, "none"},
        {"playbackReceiptDisagrees", 200, speechReceipt + speech + R"(,"status":"disabled"})", true, "none"},
    };
    // One key serves all rows. The row for another key has already swapped the placeholder for 64
    // letters, so withDigest finds nothing to fill in there.
    const MacDeliveryKey key;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = withDigest(QByteArray::fromStdString(c.body), key);
        // Called through a lambda so that a thrown refusal becomes text and can be compared like a
        // returned outcome.
        EXPECT_EQ(endingOf([&] { return tellOutcome(body, c.status, c.recipient, key, c.receiptsAdvertised); }),
                  c.ending);
    }
}
