#include "hub/HubReceiptLookups.h"

#include "TalkCallTestSupport.h"

#include <QDateTime>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* Time = R"("at":"2026-01-02T03:04:05Z","keySha256":"@digest@")";

QByteArray cardBody(const char* state, const char* question = "Proceed?", const char* expiresAt = "2099-01-01T00:00:00Z")
{
    return QByteArray(R"({"id":"card_1","state":")") + state + R"(","origin":"m1","thread":"t1","message":)"
         + R"({"content":[{"type":"ask","state":"pending","question":")" + question
         + R"(","options":["Yes","No"],"expiresAt":")" + expiresAt + R"("}]}})";
}

class HubReceiptLookupsTest : public ::testing::Test {
protected:
    HeldCardAnswer heldAnswer() const
    {
        return {u"card_1"_s, u"m1"_s, u"t1"_s, u"Proceed?"_s, u"No"_s, 1,
                QDateTime::currentDateTimeUtc().addSecs(600), u"REQ-1"_s, client.pairing()};
    }
    void answerLookup(const HubReply& reply) { hub.on("GET", u"/v1/delivery-receipts/"_s + key->value()).reply(reply); }
    qsizetype lookups() const { return receiptLookups(hub, *key); }

    TestHub hub;
    HubClient client = clientOf(hub);
    std::shared_ptr<MacDeliveryKey> key = std::make_shared<MacDeliveryKey>();
};

}  // namespace

TEST_F(HubReceiptLookupsTest, eachKindJudgesTheReceiptItFinds)
{
    using Lookup = std::function<std::string()>;
    const std::string time = Time;
    const struct {
        const char* name;
        std::string receipt;
        Lookup lookUp;
        std::string ending;
    } cases[] = {
        {"capture", R"({"outcome":"settled","route":"utterance","requestId":"c1","index":7,)" + time + "}",
         [&] { return endingOfTask(HubReceiptLookups::lookUpCaptureReceipt(client, key, {})); }, "settled"},
        {"captureRefused", R"({"outcome":"refused","route":"utterance","code":"nope",)" + time + "}",
         [&] { return endingOfTask(HubReceiptLookups::lookUpCaptureReceipt(client, key, {})); },
         "MacTalkRefusal.refused 'nope'"},
        {"cardAnswer",
         R"({"outcome":"settled","route":"card_answer","origin":"m1","thread":"t1","requestId":"card_1","index":1,)"
         R"("state":"answered",)" + time + "}",
         [&] { return endingOfTask(HubReceiptLookups::lookUpCardAnswerReceipt(client, key, heldAnswer(), {})); },
         "true"},
        {"tell", R"({"outcome":"delivered","route":"tell","origin":"m1","thread":"t1","deliveryId":"d1",)" + time + "}",
         [&] { return endingOfTask(HubReceiptLookups::lookUpTellReceipt(client, key, recipientCard(), {})); },
         "delivered"},
        {"tellPlaybackUnavailable", R"({"outcome":"refused","route":"tell","code":"unavailable",)" + time + "}",
         [&] { return endingOfTask(HubReceiptLookups::lookUpTellReceipt(client, key, recipientCard(), {})); },
         "command unavailable"},
        {"start", R"({"outcome":"delivered","route":"start","origin":"m1","thread":"t9",)" + time + "}",
         [&] { return endingOfTask(HubReceiptLookups::lookUpStartReceipt(client, key, true, {})); },
         "thread m1/t9 without card"},
        {"startQueued", R"({"outcome":"queued","route":"start","origin":"m1","thread":"t9",)" + time + "}",
         [&] { return endingOfTask(HubReceiptLookups::lookUpStartReceipt(client, key, true, {})); }, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        key = std::make_shared<MacDeliveryKey>();
        answerLookup(talkReply(200, QByteArray::fromStdString(c.receipt), *key));
        EXPECT_EQ(c.lookUp(), c.ending);
        EXPECT_EQ(lookups(), 1);
        EXPECT_TRUE(key->lookedUp());
    }
}

TEST_F(HubReceiptLookupsTest, lostLookupsFindNothing)
{
    const QByteArray delivered =
        R"({"outcome":"delivered","route":"tell","origin":"m1","thread":"t1","deliveryId":"d1","at":"2026-01-02T03:04:05Z",)";
    const struct {
        const char* name;
        HubReply reply;
        std::string ending;
    } cases[] = {
        {"notFound", HubReply::error(404, u"none"_s, {}), "none"},
        {"tokenRefused", HubReply::status(401), "MacPairingRejectedDuringRecovery"},
        {"receiptOfAnotherKey", talkReply(200, delivered + R"("keySha256":")" + QByteArray(64, '0') + "\"}", *key), "none"},
        {"receiptWithoutKey", talkReply(200, delivered + R"("code":null})", *key), "none"},
        {"notAReceipt", talkReply(200, R"({"outcome":"gone"})", *key), "none"},
        {"tooLarge", HubReply::status(200).body(QByteArray(16'385, ' '), "application/json"), "none"},
        {"html", HubReply::status(200).body("<p>ok</p>", "text/html"), "none"},
        {"connectionLostMidReply", HubReply::json(QJsonObject{{u"outcome"_s, u"review"_s}}).cutAfter(4), "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        key = std::make_shared<MacDeliveryKey>();
        answerLookup(c.reply);
        EXPECT_EQ(endingOfTask(HubReceiptLookups::lookUpTellReceipt(client, key, recipientCard(), {})), c.ending);
        EXPECT_EQ(lookups(), 1);
    }
}

TEST_F(HubReceiptLookupsTest, aKeyIsLookedUpOnceWhateverHappened)
{
    answerLookup(HubReply::json(QJsonObject{{u"outcome"_s, u"review"_s}}).cutAfter(4));
    EXPECT_EQ(endingOfTask(HubReceiptLookups::lookUpCaptureReceipt(client, key, {})), "none");
    answerLookup(talkReply(200, QByteArray(R"({"outcome":"review","route":"utterance",)") + Time + "}", *key));
    EXPECT_EQ(endingOfTask(HubReceiptLookups::lookUpCaptureReceipt(client, key, {})), "none");
    EXPECT_EQ(endingOfTask(HubReceiptLookups::lookUpTellReceipt(client, key, recipientCard(), {})), "none");
    EXPECT_EQ(lookups(), 1);

    const auto unused = std::make_shared<MacDeliveryKey>();
    EXPECT_EQ(endingOfTask(HubReceiptLookups::lookUpStartReceipt(client, unused, false, {})), "none");
    EXPECT_FALSE(unused->lookedUp());
    EXPECT_EQ(hub.requests().size(), 1);
}

TEST_F(HubReceiptLookupsTest, cancellationCountsOnlyOnceTheReplyIsIn)
{
    const CancelToken token;
    QObject::connect(&hub, &TestHub::requestReceived, [token] { token.cancel(); });
    answerLookup(talkReply(200, QByteArray(R"({"outcome":"review","route":"utterance",)") + Time + "}", *key));
    EXPECT_EQ(endingOfTask(HubReceiptLookups::lookUpCaptureReceipt(client, key, token)), "cancelled");

    key = std::make_shared<MacDeliveryKey>();
    answerLookup(HubReply::json(QJsonObject{{u"outcome"_s, u"review"_s}}).cutAfter(4));
    EXPECT_EQ(endingOfTask(HubReceiptLookups::lookUpCaptureReceipt(client, key, token)), "none");
}

TEST_F(HubReceiptLookupsTest, theCardShowsWhatBecameOfTheAnswer)
{
    const struct {
        const char* name;
        HubReply card;
        std::string ending;
    } cases[] = {
        {"thisAnswer", HubReply::json(QJsonObject{{u"id"_s, u"card_1"_s}, {u"state"_s, u"answered"_s}, {u"index"_s, 1}}),
         "settled"},
        {"anotherAnswer", HubReply::json(QJsonObject{{u"id"_s, u"card_1"_s}, {u"state"_s, u"answered"_s}, {u"index"_s, 0}}),
         "closed"},
        {"expired", HubReply::json(QJsonObject{{u"id"_s, u"card_1"_s}, {u"state"_s, u"expired"_s}}), "closed"},
        {"dismissedElsewhere",
         HubReply::json(QJsonObject{{u"id"_s, u"card_1"_s}, {u"state"_s, u"dismissed"_s}, {u"thread"_s, u"t2"_s}}),
         "unknown"},
        {"anotherCard", HubReply::json(QJsonObject{{u"id"_s, u"card_2"_s}, {u"state"_s, u"answered"_s}, {u"index"_s, 1}}),
         "unknown"},
        {"stillPending", HubReply::status(200).body(cardBody("pending"), "application/json"), "pending"},
        {"pendingWithAnotherQuestion", HubReply::status(200).body(cardBody("pending", "Stop?"), "application/json"),
         "unknown"},
        {"pendingPastItsDeadline",
         HubReply::status(200).body(cardBody("pending", "Proceed?", "2020-01-01T00:00:00Z"), "application/json"),
         "unknown"},
        {"stateUnknownHere", HubReply::json(QJsonObject{{u"id"_s, u"card_1"_s}, {u"state"_s, u"open"_s}}), "unknown"},
        {"gone", HubReply::error(404, u"gone"_s, {}), "unknown"},
        {"lost", HubReply::json(QJsonObject{{u"id"_s, u"card_1"_s}}).cutAfter(4), "unknown"},
        {"tokenRefused", HubReply::status(401), "MacPairingRejectedDuringRecovery"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("GET", u"/v1/cards/card_1"_s).reply(c.card);
        EXPECT_EQ(endingOfTask(HubReceiptLookups::checkCardSettlement(client, heldAnswer(), u"/v1/cards/card_1"_s, {})),
                  c.ending);
    }
}
