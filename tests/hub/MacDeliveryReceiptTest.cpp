#include "hub/MacDeliveryReceipt.h"

#include "RecordTestSupport.h"
#include "TalkCallTestSupport.h"
#include "hub/DeliveryEnvelope.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every field but the outcome, for the judgements to pick from.
MacDeliveryReceipt receipt(MacDeliveryReceipt::Outcome outcome, const char* route)
{
    MacDeliveryReceipt made;
    made.outcome = outcome;
    made.route = QString::fromLatin1(route);
    made.at = u"2026-01-02T03:04:05.5+02:00"_s;
    return made;
}

HeldCardAnswer heldAnswer()
{
    return {u"card_1"_s, u"m1"_s, u"t1"_s, u"Proceed?"_s, u"Yes"_s, 2,
            QDateTime::currentDateTimeUtc().addSecs(600), u"REQ"_s, Pairing(u"https://hub.example.ts.net"_s, u"tok"_s)};
}

using Outcome = MacDeliveryReceipt::Outcome;

// The receipt with one change, for rows that differ from a base receipt in one place.
template<class Change>
MacDeliveryReceipt changed(MacDeliveryReceipt receipt, Change change)
{
    change(receipt);
    return receipt;
}

// One row of a judgement table: a receipt and how its judgement ends.
struct JudgementCase {
    const char* name;
    MacDeliveryReceipt receipt;
    std::string ending;
};

}  // namespace

TEST(MacDeliveryReceipt, decodesByItsPresenceRules)
{
    const auto withKey = [](const char* key) {
        return decoded<MacDeliveryReceipt>((std::string(R"({"outcome":"queued")") + key + "}").c_str()).keySha256;
    };
    EXPECT_EQ(withKey(""), std::nullopt);
    EXPECT_EQ(withKey(R"(,"keySha256":null)"), QString());
    EXPECT_EQ(withKey(R"(,"keySha256":7)"), QString());
    EXPECT_EQ(withKey(R"(,"keySha256":"ab")"), u"ab"_s);

    expectFailurePaths<MacDeliveryReceipt>({
        {"reviewWithNullRoute", R"({"outcome":"review","index":3,"route":null})", u"ok"_s},
        {"outcomeOutsideTheSix", R"({"outcome":"lost"})", u"MacDeliveryReceipt.outcome"_s},
        {"outcomeInOtherCase", R"({"outcome":"Delivered"})", u"MacDeliveryReceipt.outcome"_s},
        {"outcomeMissing", R"({"route":"tell"})", u"MacDeliveryReceipt.outcome"_s},
        {"indexPast32Bits", R"({"outcome":"settled","index":4294967303})", u"ok"_s},
        {"indexNotWhole", R"({"outcome":"settled","index":1.5})", u"MacDeliveryReceipt.index"_s},
        {"routeNotText", R"({"outcome":"settled","route":1})", u"MacDeliveryReceipt.route"_s},
    });
    expectFailurePaths<DeliveryEnvelope>({
        {"receiptNull", R"({"receipt":null,"replayed":true})", u"ok"_s},
        {"receiptUndecodable", R"({"receipt":{"outcome":"lost"}})", u"DeliveryEnvelope.receipt > MacDeliveryReceipt.outcome"_s},
        {"replayedNotBoolean", R"({"replayed":"no"})", u"DeliveryEnvelope.replayed"_s},
    });
    EXPECT_EQ(decoded<DeliveryEnvelope>(R"({"error":"old"})").replyCode(), u"old"_s);
    EXPECT_EQ(decoded<DeliveryEnvelope>(R"({"error":"old","code":"new"})").replyCode(), u"new"_s);
}

TEST(MacDeliveryReceipt, judgesAnUtteranceReceipt)
{
    struct Case {
        const char* name;
        MacDeliveryReceipt receipt;
        std::optional<QString> expectedCard;
        std::optional<qint64> expectedIndex;
        std::string ending;
    };
    MacDeliveryReceipt settled = receipt(Outcome::settled, "utterance");
    settled.requestId = u"card_1"_s;
    settled.index = 7;
    const Case cases[] = {
        {"review", receipt(Outcome::review, "utterance"), {}, {}, "responseUnavailable"},
        {"settledOnAValidQuestion", settled, {}, {}, "settled"},
        {"settledAsExpected", settled, u"card_1"_s, 7, "settled"},
        {"settledOnAnotherCard", settled, u"card_2"_s, {}, "none"},
        {"settledOnAnotherOption", settled, {}, 3, "none"},
        {"settledWithStateAnswered", changed(settled, [](auto& r) { r.state = u"answered"_s; }), {}, {}, "settled"},
        {"settledStillPending", changed(settled, [](auto& r) { r.state = u"pending"_s; }), {}, {}, "none"},
        {"optionEight", changed(settled, [](auto& r) { r.index = 8; }), {}, {}, "none"},
        {"optionPast32Bits", changed(settled, [](auto& r) { r.index = (qint64(1) << 32) + 7; }), {}, 7, "none"},
        {"optionAbsent", changed(settled, [](auto& r) { r.index.reset(); }), {}, {}, "none"},
        {"invalidCardId", changed(settled, [](auto& r) { r.requestId = u"card 1"_s; }), {}, {}, "none"},
        {"refused", changed(receipt(Outcome::refused, "utterance"), [](auto& r) { r.code = u"forbidden"_s; }), {}, {},
         "http 403 ''"},
        {"refusedWithUnreadableTime",
         changed(receipt(Outcome::refused, "utterance"), [](auto& r) { r.at = u"2026-01-02"_s; }), {}, {}, "none"},
        {"anotherRoute", changed(settled, [](auto& r) { r.route = u"tell"_s; }), {}, {}, "none"},
        {"delivered", receipt(Outcome::delivered, "utterance"), {}, {}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(endingOf([&] { return c.receipt.captureOutcome(c.expectedCard, c.expectedIndex); }), c.ending);
    }
}

TEST(MacDeliveryReceipt, judgesACardAnswerReceipt)
{
    MacDeliveryReceipt settled = receipt(Outcome::settled, "card_answer");
    settled.origin = u"m1"_s;
    settled.thread = u"t1"_s;
    settled.requestId = u"card_1"_s;
    settled.index = 2;
    settled.state = u"answered"_s;
    const JudgementCase cases[] = {
        {"settledAsSent", settled, "true"},
        {"anotherOption", changed(settled, [](auto& r) { r.index = 3; }), "false"},
        {"anotherThread", changed(settled, [](auto& r) { r.thread = u"t2"_s; }), "false"},
        {"withoutThread", changed(settled, [](auto& r) { r.thread.reset(); }), "false"},
        {"stateNotAnswered", changed(settled, [](auto& r) { r.state = u"closed"_s; }), "false"},
        {"refusedQuestion", changed(settled, [](auto& r) { r.outcome = Outcome::refused; r.code = u"late"_s; }),
         "MacTalkRefusal.refused 'late'"},
        {"refusedWithoutQuestion",
         changed(settled, [](auto& r) { r.outcome = Outcome::refused; r.requestId.reset(); }), "false"},
        {"anotherRoute", changed(settled, [](auto& r) { r.route = u"utterance"_s; }), "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(endingOf([&] { return c.receipt.cardAnswerSettled(heldAnswer()); }), c.ending);
    }
}

TEST(MacDeliveryReceipt, judgesTellAndStartReceipts)
{
    MacDeliveryReceipt delivered = receipt(Outcome::delivered, "tell");
    delivered.origin = u"m1"_s;
    delivered.thread = u"t1"_s;
    delivered.deliveryId = u"d1"_s;
    const JudgementCase tells[] = {
        {"delivered", delivered, "delivered"},
        {"queued", changed(delivered, [](auto& r) { r.outcome = Outcome::queued; }), "queued"},
        {"emptyDeliveryId", changed(delivered, [](auto& r) { r.deliveryId = QString(); }), "none"},
        {"withoutOrigin", changed(delivered, [](auto& r) { r.origin.reset(); }), "none"},
        {"anotherRecipient", changed(delivered, [](auto& r) { r.origin = u"m2"_s; }), "none"},
        {"unknownOutcome", changed(delivered, [](auto& r) { r.outcome = Outcome::unknown; }), "none"},
        {"playbackUnavailable",
         changed(receipt(Outcome::refused, "tell"), [](auto& r) { r.code = u"unavailable"_s; }), "command unavailable"},
        {"refusedDelivery",
         changed(receipt(Outcome::refused, "tell"), [](auto& r) { r.code = u"confirmation_required"_s; }),
         "HubError.confirmationRequired"},
    };
    for (const auto& c : tells) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(endingOf([&] { return c.receipt.tellOutcome(recipientCard()); }), c.ending);
    }

    MacDeliveryReceipt started = changed(delivered, [](auto& r) { r.route = u"start"_s; });
    EXPECT_EQ(described(started.startedThread()), "thread m1/t1 without card");
    EXPECT_EQ(described(changed(started, [](auto& r) { r.outcome = Outcome::queued; }).startedThread()), "none");
    EXPECT_EQ(described(changed(started, [](auto& r) { r.thread = QString(); }).startedThread()), "none");
}

TEST(MacDeliveryReceipt, namesAPlaybackCommandOnlyWithoutMessageOrQuestion)
{
    const auto refusedWith = [](const char* code) {
        MacDeliveryReceipt r = receipt(Outcome::refused, "tell");
        r.code = QString::fromLatin1(code);
        return r;
    };
    MacDeliveryReceipt askedQuestion = refusedWith("refused");
    askedQuestion.requestId = u"card_1"_s;
    EXPECT_EQ(described(refusedWith("refused").speechCommand()), "refused");
    EXPECT_EQ(described(refusedWith("unavailable").speechCommand()), "unavailable");
    EXPECT_EQ(described(refusedWith("other").speechCommand()), "none");
    EXPECT_EQ(described(askedQuestion.speechCommand()), "none");
    EXPECT_EQ(described(receipt(Outcome::settled, "tell").speechCommand()), "dispatched");
    EXPECT_EQ(described(receipt(Outcome::delivered, "tell").speechCommand()), "none");
}

TEST(MacDeliveryReceipt, refusalsByCode)
{
    const struct {
        const char* name;
        std::optional<QString> code;
        std::string ending;
    } cases[] = {
        {"confirmation", u"confirmation_required"_s, "HubError.confirmationRequired"},
        {"forbidden", u"forbidden"_s, "http 403 ''"},
        {"otherCode", u"Forbidden"_s, "MacTalkRefusal.refused 'Forbidden'"},
        {"noCode", std::nullopt, "MacTalkRefusal.refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(endingOf([&]() -> bool { throwReceiptRefusal(c.code); }), c.ending);
    }
}

TEST(DeliveryEnvelope, refusalCodesThrowOnlyWithTheirStatus)
{
    const struct {
        const char* name;
        int status;
        const char* code;
        std::string ending;
    } cases[] = {
        {"invalidKey", 400, "invalid_idempotency_key", "MacTalkRefusal.refused 'invalid_idempotency_key'"},
        {"conflict", 409, "idempotency_conflict", "MacTalkRefusal.refused"},
        {"conflictWithBadRequest", 400, "idempotency_conflict", "false"},
        {"receiptsFull", 429, "receipts_full", "MacTalkRefusal.receiptsFull"},
        {"receiptsUnavailable", 503, "receipts_unavailable", "MacTalkRefusal.receiptsUnavailable"},
        {"receiptsUnavailableAs500", 500, "receipts_unavailable", "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(endingOf([&] {
                      checkDeliveryRefusal(c.status, QString::fromLatin1(c.code));
                      return false;
                  }),
                  c.ending);
    }
}
