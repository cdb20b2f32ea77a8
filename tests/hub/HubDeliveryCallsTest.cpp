#include "hub/HubDeliveryCalls.h"

#include "TalkCallTestSupport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* DeliveredRecord = R"({"id":"d1","status":"delivered","target":{"origin":"m1","thread":"t1"}})";
constexpr const char* Answered = R"("id":"card_1","state":"answered","index":1,"origin":"m1","thread":"t1")";
// The receipt of this answer settled, as an object and as an envelope's entry.
const QByteArray AnswerReceiptObject =
    R"({"outcome":"settled","route":"card_answer","at":"2026-01-02T03:04:05Z","origin":"m1",)"
    R"("thread":"t1","requestId":"card_1","index":1,"state":"answered","keySha256":"@digest@"})";
const QByteArray AnswerReceipt = "\"receipt\":" + AnswerReceiptObject;
// What a hub that honours the key answers a second copy of a delivery or of this answer.
constexpr const char* ReplayedDelivery =
    R"({"id":"d1","status":"delivered","target":{"origin":"m1","thread":"t1"},"replayed":true})";
const QByteArray ReplayedAnswer = QByteArray("{") + Answered + R"(,"replayed":true,)" + AnswerReceipt + "}";

class HubDeliveryCallsTest : public ::testing::Test {
protected:
    QCoro::Task<MacTellResult> tellText(QString text, QString via = u"voice"_s, bool confirmed = false,
                                        std::optional<QString> address = std::nullopt, bool receipts = false,
                                        CancelToken token = {})
    {
        return HubDeliveryCalls::tell(client, recipientCard(), std::move(text), std::move(address), std::move(via),
                                      confirmed, key, receipts, std::move(token));
    }
    HeldCardAnswer heldAnswer(QDateTime expiresAt = QDateTime::currentDateTimeUtc().addSecs(600)) const
    {
        return {u"card_1"_s, u"m1"_s, u"t1"_s, u"Proceed?"_s, u"No"_s, 1, expiresAt, u"REQ-1"_s, client.pairing()};
    }
    QCoro::Task<MacCardAnswerResult> answer(bool receipts, HeldCardAnswer held)
    {
        return HubDeliveryCalls::answerCard(client, std::move(held), key, receipts, {});
    }
    QCoro::Task<MacCardAnswerResult> answer(bool receipts) { return answer(receipts, heldAnswer()); }

    TestHub hub;
    HubClient client = clientOf(hub);
    std::shared_ptr<MacDeliveryKey> key = std::make_shared<MacDeliveryKey>();
};

}  // namespace

TEST_F(HubDeliveryCallsTest, tellSendsTheCleanedTextWithItsKey)
{
    hub.on("POST", u"/v1/tell"_s).reply(HubReply::status(200).body(DeliveredRecord, "application/json"));
    const struct {
        const char* name;
        std::function<QCoro::Task<MacTellResult>()> call;
        QByteArray body;
    } cases[] = {
        {"textKeepsItsLines", [&] { return tellText(u"first\r\nsecond\u0007 \n"_s, u"text"_s); },
         "{\"origin\":\"m1\",\"text\":\"first\\nsecond \\n\",\"thread\":\"t1\",\"via\":\"text\"}"},
        {"voiceIsOneLine", [&] { return tellText(u" fix\nit "_s, u"voice"_s, true, u"Mirel"_s); },
         R"({"address":"Mirel","confirmed":true,"origin":"m1","text":" fix it ","thread":"t1","via":"voice"})"},
        {"emptyAddressLeftOut", [&] { return tellText(u"go"_s, u"voice"_s, false, QString()); },
         R"({"origin":"m1","text":"go","thread":"t1","via":"voice"})"},
        {"confirmedCommand", [&] { return tellText(u"make && make install"_s, u"text"_s, true); },
         R"({"confirmed":true,"origin":"m1","text":"make && make install","thread":"t1","via":"text"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(endingOfTask(c.call()), "delivered");
        const HubRequest& sent = hub.lastRequest();
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.header("Idempotency-Key"), key->value().toLatin1());
    }
}

TEST_F(HubDeliveryCallsTest, tellRefusesUnsent)
{
    EXPECT_EQ(endingOfTask(tellText(u" \u200b\t\n"_s)), "http 400 ''");
    EXPECT_EQ(endingOfTask(tellText(u"\r\n"_s, u"text"_s)), "http 400 ''");
    EXPECT_EQ(endingOfTask(tellText(u"rm -rf x; ls"_s)), "HubError.confirmationRequired");
    EXPECT_TRUE(hub.requests().isEmpty());
}

TEST_F(HubDeliveryCallsTest, tellRepliesAndLostReplies)
{
    const QByteArray receipted = R"({"outcome":"queued","route":"tell","at":"2026-01-02T03:04:05Z","origin":"m1",)"
                                 R"("thread":"t1","deliveryId":"d1","keySha256":"@digest@"})";
    const struct {
        const char* name;
        HubReply reply;
        bool receipts;
        std::string ending;
        qsizetype lookups;
    } cases[] = {
        {"delivered", HubReply::status(200).body(DeliveredRecord, "application/json"), false, "delivered", 0},
        {"unreadable", HubReply::status(200).body("delivered", "text/plain"), true, "unconfirmed", 0},
        {"lostWithReceipts", HubReply::closeBeforeHeaders(), true, "queued", 1},
        {"lostWithoutReceipts", HubReply::closeBeforeHeaders(), false, "unconfirmed", 0},
        {"refused", HubReply::error(422, u"too_long"_s, {}), false, "http 422 'too_long'", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        key = std::make_shared<MacDeliveryKey>();
        hub.on("POST", u"/v1/tell"_s).reply(c.reply).reply(HubReply::status(200).body(ReplayedDelivery, "application/json"));
        hub.on("GET", u"/v1/delivery-receipts/"_s + key->value()).reply(talkReply(200, receipted, *key));
        const qsizetype postsBefore = hub.requests("POST", u"/v1/tell"_s).size();
        EXPECT_EQ(endingOfTask(tellText(u"hi"_s, u"voice"_s, false, std::nullopt, c.receipts)), c.ending);
        EXPECT_EQ(hub.requests("POST", u"/v1/tell"_s).size() - postsBefore, 1);
        EXPECT_EQ(receiptLookups(hub, *key), c.lookups);
    }
}

TEST_F(HubDeliveryCallsTest, cancelledTellDropsTheAnswerAndTheRecovery)
{
    for (const HubReply& reply : {HubReply::status(200).body(DeliveredRecord, "application/json"),
                                  HubReply::closeBeforeHeaders()}) {
        hub.on("POST", u"/v1/tell"_s).reply(reply);
        const CancelToken token;
        const QMetaObject::Connection cancelling =
            QObject::connect(&hub, &TestHub::requestReceived, [token] { token.cancel(); });
        EXPECT_EQ(endingOfTask(tellText(u"hi"_s, u"voice"_s, false, std::nullopt, true, token)), "cancelled");
        QObject::disconnect(cancelling);
    }
    EXPECT_EQ(receiptLookups(hub), 0);
}

TEST_F(HubDeliveryCallsTest, answerCardRefusesUnsent)
{
    HeldCardAnswer otherToken = heldAnswer();
    otherToken.pairing = Pairing(hub.baseUrl().toString(), u"old-token"_s);
    HeldCardAnswer badId = heldAnswer();
    badId.id = u"card/1"_s;
    for (const HeldCardAnswer& held : {otherToken, badId, heldAnswer(QDateTime::currentDateTimeUtc().addSecs(-1))})
        EXPECT_EQ(endingOfTask(answer(false, held)), "HubError.badResponse");
    EXPECT_TRUE(hub.requests().isEmpty());
}

TEST_F(HubDeliveryCallsTest, answerCardSendsTheHeldRequestIdUnderItsKey)
{
    hub.on("POST", u"/v1/cards/card_1/answer"_s)
        .reply(HubReply::status(200).body(QByteArray("{") + Answered + "}", "application/json"));
    HeldCardAnswer other = heldAnswer();
    other.requestId = u"REQ-2"_s;
    runTask(answer(false));
    runTask(answer(false, other));
    const QList<HubRequest> sent = hub.requests("POST", u"/v1/cards/card_1/answer"_s);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].body, R"({"confirmed":true,"index":1,"requestId":"REQ-1"})");
    EXPECT_EQ(sent[1].body, R"({"confirmed":true,"index":1,"requestId":"REQ-2"})");
    EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    EXPECT_EQ(sent[0].header("Idempotency-Key"), key->value().toLatin1());
}

TEST_F(HubDeliveryCallsTest, answerCardCountsOnlyWhatIsProven)
{
    const std::string answered = Answered;
    const std::string receipt = AnswerReceipt.toStdString();
    const struct {
        const char* name;
        HubReply reply;
        bool receipts;
        std::string ending;
    } cases[] = {
        {"settledWithoutReceipts", talkReply(200, QByteArray::fromStdString("{" + answered + "}"), *key), false,
         "answered"},
        {"settledButReceiptsAdvertised", talkReply(200, QByteArray::fromStdString("{" + answered + "}"), *key), true,
         "closed"},
        {"settledWithItsReceipt",
         talkReply(200, QByteArray::fromStdString("{" + answered + R"(,"replayed":false,)" + receipt + "}"), *key),
         true, "answered"},
        {"receiptWithoutReplayed", talkReply(200, QByteArray::fromStdString("{" + answered + "," + receipt + "}"), *key),
         true, "closed"},
        {"replayed", talkReply(200, QByteArray::fromStdString("{" + answered + R"(,"replayed":true})"), *key), false,
         "closed"},
        {"anotherOption", talkReply(200, R"({"id":"card_1","state":"answered","index":0})", *key), false, "closed"},
        {"acceptedIsNotSettled", talkReply(202, QByteArray::fromStdString("{" + answered + "}"), *key), false,
         "closed"},
        {"forbidden", HubReply::error(409, u"forbidden"_s, {}), false, "http 403 ''"},
        {"lateAnswer", HubReply::error(410, u"expired"_s, {}), false, "MacTalkRefusal.refused 'expired'"},
        {"unsupportedAnswer", HubReply::error(415, u"not_json"_s, {}), false, "MacTalkRefusal.refused 'not_json'"},
        {"unsupportedWithoutCode", HubReply::json(QJsonObject(), 415), false, "closed"},
        {"receiptsFull", HubReply::error(429, u"receipts_full"_s, {}), true, "MacTalkRefusal.receiptsFull"},
        {"serverError", HubReply::error(500, u"broken"_s, {}), false, "closed"},
        {"unauthorized", HubReply::status(401), false, "HubError.unauthorized"},
        {"unreadable", HubReply::status(200).body("ok", "text/plain"), true, "closed"},
        {"lostWithoutReceipts", HubReply::closeBeforeHeaders(), false, "closed"},
    };
    hub.on("GET", u"/v1/cards/card_1"_s).reply(HubReply::json(QJsonObject{{u"id"_s, u"card_1"_s}, {u"state"_s, u"closed"_s}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("POST", u"/v1/cards/card_1/answer"_s).reply(c.reply).reply(talkReply(200, ReplayedAnswer, *key));
        const qsizetype postsBefore = hub.requests("POST", u"/v1/cards/card_1/answer"_s).size();
        EXPECT_EQ(endingOfTask(answer(c.receipts)), c.ending);
        EXPECT_EQ(hub.requests("POST", u"/v1/cards/card_1/answer"_s).size() - postsBefore, 1);
    }
}

TEST_F(HubDeliveryCallsTest, lostCardAnswerIsLookedUpByItsKey)
{
    hub.on("POST", u"/v1/cards/card_1/answer"_s)
        .reply(HubReply::closeBeforeHeaders())
        .reply(talkReply(200, ReplayedAnswer, *key));
    hub.on("GET", u"/v1/delivery-receipts/"_s + key->value())
        .reply(talkReply(200, AnswerReceiptObject, *key));
    EXPECT_EQ(endingOfTask(answer(true)), "answered");
    EXPECT_EQ(hub.requests("POST", u"/v1/cards/card_1/answer"_s).size(), 1);
    EXPECT_EQ(receiptLookups(hub, *key), 1);

    key = std::make_shared<MacDeliveryKey>();
    hub.on("POST", u"/v1/cards/card_1/answer"_s).reply(HubReply::closeBeforeHeaders());
    hub.on("GET", u"/v1/delivery-receipts/"_s + key->value()).reply(HubReply::error(404, u"none"_s, {}));
    EXPECT_EQ(endingOfTask(answer(true)), "unknown");
    EXPECT_TRUE(hub.requests("GET", u"/v1/cards/card_1"_s).isEmpty());
}
