#include "hub/HubCaptureCalls.h"

#include "RecordTestSupport.h"
#include "TalkCallTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* Routed = R"("verdict":"send","transcript":"hello","message":"hello")";
constexpr const char* Receipt = R"("route":"utterance","at":"2026-01-02T03:04:05Z","keySha256":"@digest@")";
// What a hub that honours the key answers a second copy of a routed capture.
const QByteArray ReplayedRoute = QByteArray(R"({"verdict":"send","transcript":"hello","message":"hello",)")
                               + R"("replayed":true,"receipt":{"outcome":"review",)" + Receipt + "}}";
const QByteArray WavClip = QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16);

// The pending question a card read gives back, for held answers.
QByteArray cardDetail(const char* state = "pending")
{
    return QByteArray(R"({"id":"card_1","state":")") + state
         + R"(","origin":"m1","thread":"t1","message":{"content":[{"type":"ask","state":"pending",)"
           R"("question":"Proceed?","options":["Yes","No"],"expiresAt":"2099-01-01T00:00:00Z"}]}})";
}

class HubCaptureCallsTest : public ::testing::Test {
protected:
    QCoro::Task<MacCaptureOutcome> upload(bool receiptsAdvertised, CancelToken token = {},
                                          std::optional<ThreadRef> hint = std::nullopt)
    {
        return HubCaptureCalls::sendUtterance(client, WavClip, key, receiptsAdvertised, true, std::move(hint),
                                              std::move(token));
    }
    QCoro::Task<MacCaptureOutcome> routeText(QString text, std::optional<ThreadRef> hint = std::nullopt)
    {
        return HubCaptureCalls::route(client, std::move(text), true, u"en-GB"_s, std::nullopt, std::move(hint), {});
    }
    qsizetype lookups() const { return receiptLookups(hub, *key); }

    TestHub hub;
    HubClient client = clientOf(hub);
    std::shared_ptr<MacDeliveryKey> key = std::make_shared<MacDeliveryKey>();
};

}  // namespace

TEST_F(HubCaptureCallsTest, utteranceReplies)
{
    const std::string routed = Routed;
    const std::string receipt = Receipt;
    const std::string cardAnswered = R"("verdict":"card_answered","transcript":"yes","message":"","card":"card_1",)";
    const std::string settledReceipt = R"("receipt":{"outcome":"settled","requestId":"card_1","index":3,)" + receipt;
    const struct {
        const char* name;
        int status;
        std::string body;
        bool receiptsAdvertised;
        std::string ending;
    } cases[] = {
        {"routed", 200, "{" + routed + "}", false, "suggestion send"},
        {"routedButReplayed", 200, "{" + routed + R"(,"replayed":true})", false, "unknown"},
        {"receiptsAdvertisedButNone", 200, "{" + routed + "}", true, "unknown"},
        {"replayedFlagWithoutReceipt", 200, "{" + routed + R"(,"replayed":false})", false, "unknown"},
        {"reviewReceipt", 200, "{" + routed + R"(,"replayed":false,"receipt":{"outcome":"review",)" + receipt + "}}",
         true, "suggestion send"},
        {"reviewReceiptWithoutReplayed", 200, "{" + routed + R"(,"receipt":{"outcome":"review",)" + receipt + "}}",
         true, "unknown"},
        {"reviewReceiptOfAnotherKey", 200,
         "{" + routed + R"(,"replayed":false,"receipt":{"outcome":"review","route":"utterance",)"
             R"("at":"2026-01-02T03:04:05Z","keySha256":")" + std::string(64, 'f') + R"("}})",
         true, "unknown"},
        {"cardAnswered", 200, "{" + cardAnswered + R"("index":3})", false, "settled"},
        {"cardAnsweredOptionEight", 200, "{" + cardAnswered + R"("index":8})", false, "unknown"},
        {"cardAnsweredOptionNegative", 200, "{" + cardAnswered + R"("index":-1})", false, "unknown"},
        {"cardAnsweredWithoutCard", 200, R"({"verdict":"card_answered","index":3})", false, "unknown"},
        {"cardAnsweredWithReceipt", 200, "{" + cardAnswered + R"("index":3,"replayed":false,)" + settledReceipt + "}}",
         true, "settled"},
        {"cardAnsweredReceiptForAnotherOption", 200,
         "{" + cardAnswered + R"("index":4,"replayed":false,)" + settledReceipt + "}}", true, "unknown"},
        {"speechModelMissing", 503, R"({"code":"stt_model_unavailable"})", false,
         "HubError.speechRecognitionUnavailable"},
        {"speechDependencyMissing", 503, R"({"code":"missing_dependency"})", false,
         "HubError.speechRecognitionUnavailable"},
        {"speechNotInstalled", 503, R"({"error":"speech-to-text is not installed"})", false,
         "HubError.speechRecognitionUnavailable"},
        {"receiptsUnavailable", 503, R"({"code":"receipts_unavailable"})", false,
         "MacTalkRefusal.receiptsUnavailable"},
        {"tooLargeWithCode", 413, "{\"error\":\"too\\u0007 big\"}", false, "http 413 'too big'"},
        {"serverErrorWithCode", 500, R"({"code":"broken"})", false, "unknown"},
        {"refusedReceipt", 500, R"({"receipt":{"outcome":"refused","code":"confirmation_required",)" + receipt + "}}",
         true, "HubError.confirmationRequired"},
        {"refusedReceiptOfAnotherRoute", 500,
         R"({"receipt":{"outcome":"refused","route":"tell","at":"2026-01-02T03:04:05Z","keySha256":"@digest@"}})",
         true, "unknown"},
        {"unauthorized", 401, "", false, "HubError.unauthorized"},
        {"playback", 200,
         R"({"verdict":"speech_command","transcript":"again","address":"","message":"","command":"more",)"
         R"("status":"ok","risky":false,"candidates":[],"sessions":[]})",
         false, "speechCommand dispatched"},
        {"playbackUnreadable", 200, R"({"verdict":"speech_command","command":"more","status":"ok"})", false,
         "unknown"},
        {"verdictUnknownHere", 200, R"({"verdict":"later"})", false, "unknown"},
        {"notASuggestion", 200, R"({"transcript":"x"})", false, "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        key = std::make_shared<MacDeliveryKey>();
        hub.on("POST", u"/v1/utterance"_s).reply(talkReply(c.status, QByteArray::fromStdString(c.body), *key));
        EXPECT_EQ(endingOfTask(upload(c.receiptsAdvertised)), c.ending);
        EXPECT_TRUE(key->uploadStarted());
    }
    EXPECT_EQ(receiptLookups(hub), 0);  // replies are judged, never looked up
}

TEST_F(HubCaptureCallsTest, utteranceCarriesClipKeyAndHint)
{
    hub.on("POST", u"/v1/utterance"_s).reply(HubReply::json(QJsonObject{{u"verdict"_s, u"send"_s}}));
    runTask(upload(false, {}, ThreadRef{u"mac+1"_s, u"t 1"_s}));
    runTask(HubCaptureCalls::sendUtterance(client, "\0\0\0 ftypM4A ", key, false, std::nullopt, std::nullopt, {}));

    const QList<HubRequest> sent = hub.requests("POST", u"/v1/utterance"_s);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].target, "/v1/utterance?hint_origin=mac%2B1&hint_thread=t%201");
    EXPECT_EQ(sent[0].body, WavClip);
    EXPECT_EQ(sent[0].header("Content-Type"), "audio/wav");
    EXPECT_EQ(sent[0].header("Idempotency-Key"), key->value().toLatin1());
    EXPECT_EQ(sent[1].target, "/v1/utterance");
    EXPECT_EQ(sent[1].header("Content-Type"), "audio/mp4");
}

TEST_F(HubCaptureCallsTest, cancelledBeforeTheUploadSendsNothing)
{
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(endingOfTask(upload(true, cancelled)), "cancelled");
    EXPECT_TRUE(hub.requests().isEmpty());
    EXPECT_FALSE(key->uploadStarted());
}

TEST_F(HubCaptureCallsTest, aCancelledUploadStillGivesWhatTheHubSettled)
{
    const auto cancelWhileHeld = [&](const QByteArray& body) {
        key = std::make_shared<MacDeliveryKey>();
        hub.on("POST", u"/v1/utterance"_s).reply(talkReply(200, body, *key).held());
        const CancelToken token;
        QCoro::Task<MacCaptureOutcome> call = upload(false, token);
        EXPECT_TRUE(hub.waitForHeld(1));
        token.cancel();
        hub.releaseHeld();
        return endingOfTask(std::move(call));
    };
    EXPECT_EQ(cancelWhileHeld(R"({"verdict":"card_answered","card":"card_1","index":0})"), "settled");
    EXPECT_EQ(cancelWhileHeld(R"({"verdict":"send","transcript":"hi","message":"hi"})"), "cancelled");
}

TEST_F(HubCaptureCallsTest, lostUtteranceReplyIsRecoveredThroughOneLookup)
{
    const struct {
        const char* name;
        HubReply reply;
        bool receiptsAdvertised;
        std::string ending;
        qsizetype lookups;
    } cases[] = {
        {"connectionLost", HubReply::closeBeforeHeaders(), true, "responseUnavailable", 1},
        {"bodyCut", HubReply::json(QJsonObject{{u"verdict"_s, u"send"_s}}).cutAfter(3), true, "responseUnavailable", 1},
        {"withoutReceipts", HubReply::closeBeforeHeaders(), false, "unknown", 0},
        {"unreadableIsNoLoss", HubReply::status(502).body("<html/>", "text/html"), true, "unknown", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        key = std::make_shared<MacDeliveryKey>();
        // A copy sent again would be answered as the replay of a routed capture.
        hub.on("POST", u"/v1/utterance"_s).reply(c.reply).reply(talkReply(200, ReplayedRoute, *key));
        hub.on("GET", u"/v1/delivery-receipts/"_s + key->value())
            .reply(talkReply(200, QByteArray(R"({"outcome":"review",)") + Receipt + "}", *key));
        const qsizetype postsBefore = hub.requests("POST", u"/v1/utterance"_s).size();
        EXPECT_EQ(endingOfTask(upload(c.receiptsAdvertised)), c.ending);
        EXPECT_EQ(hub.requests("POST", u"/v1/utterance"_s).size() - postsBefore, 1);
        EXPECT_EQ(lookups(), c.lookups);
        // A second recovery of the same key asks nothing more.
        EXPECT_EQ(endingOfTask(HubCaptureCalls::recoverOutcome(client, key, true, {})),
                  c.lookups ? "unknown" : "responseUnavailable");
        EXPECT_EQ(lookups(), 1);
    }
}

TEST_F(HubCaptureCallsTest, lossAfterCancellingIsNotRecovered)
{
    hub.on("POST", u"/v1/utterance"_s).reply(HubReply::closeBeforeHeaders());
    const CancelToken token;
    QObject::connect(&hub, &TestHub::requestReceived, [token] { token.cancel(); });
    EXPECT_EQ(endingOfTask(upload(true, token)), "cancelled");
    EXPECT_TRUE(key->uploadStarted());
    EXPECT_EQ(lookups(), 0);
}

TEST_F(HubCaptureCallsTest, routeReplies)
{
    const struct {
        const char* name;
        HubReply reply;
        std::string ending;
    } cases[] = {
        {"routed", HubReply::json(QJsonObject{{u"verdict"_s, u"send"_s}}), "suggestion send"},
        {"cardAnsweredGoesToReview",
         HubReply::json(QJsonObject{{u"verdict"_s, u"card_answered"_s}, {u"card"_s, u"c1"_s}, {u"index"_s, 2}}),
         "suggestion card_answered"},
        {"notASuggestion", HubReply::json(QJsonObject{{u"ok"_s, true}}), "unknown"},
        {"verificationRequired", HubReply::error(409, u"verification_required"_s, {}),
         "MacVoiceRouteError.verificationRequired"},
        {"verificationRequiredAsOldKey", HubReply::error(409, {}, u"verification_required"_s),
         "MacVoiceRouteError.verificationRequired"},
        {"otherConflict", HubReply::error(409, u"busy"_s, {}), "http 409 'busy'"},
        {"notFoundWithoutCode", HubReply::json(QJsonObject(), 404), "http 404 ''"},
        {"notRoutedHere", HubReply::status(405).body("[]", "application/json"), "http 405 ''"},
        {"unauthorized", HubReply::status(401), "HubError.unauthorized"},
        {"html", HubReply::status(502).body("<html/>", "text/html"), "HubError.badResponse"},
        {"lost", HubReply::closeBeforeHeaders(), "HubTransportError.connectionLost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A second copy would be routed.
        hub.on("POST", u"/v1/route"_s).reply(c.reply).reply(HubReply::json(QJsonObject{{u"verdict"_s, u"send"_s}}));
        const qsizetype postsBefore = hub.requests("POST", u"/v1/route"_s).size();
        EXPECT_EQ(endingOfTask(routeText(u"hello"_s)), c.ending);
        EXPECT_EQ(hub.requests("POST", u"/v1/route"_s).size() - postsBefore, 1);
    }
}

TEST_F(HubCaptureCallsTest, routeSendsTheCleanedTranscript)
{
    hub.on("POST", u"/v1/route"_s).reply(HubReply::json(QJsonObject{{u"verdict"_s, u"send"_s}}));
    EXPECT_EQ(endingOfTask(routeText(u" \n\u200b \t"_s)), "unknown");
    EXPECT_TRUE(hub.requests().isEmpty());

    runTask(routeText(u"  fix\u0007 the\nbuild \n"_s, ThreadRef{u"m1"_s, u"t1"_s}));
    runTask(HubCaptureCalls::route(client, u"hi"_s, false, QString(), true, std::nullopt, {}));
    const QList<HubRequest> sent = hub.requests("POST", u"/v1/route"_s);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].body, R"({"hint_origin":"m1","hint_thread":"t1","language":"en-GB","text":"fix the build",)"
                            R"("uncertain":true,"via":"voice"})");
    EXPECT_EQ(sent[0].header("Idempotency-Key"), std::nullopt);
    EXPECT_EQ(sent[1].body, R"({"text":"hi","uncertain":false,"via":"voice"})");
}

TEST_F(HubCaptureCallsTest, suggestionsAreCompletedBeforeReview)
{
    const auto prepared = [&](const char* text, std::optional<bool> autoSend) {
        return runTask(HubCaptureCalls::prepareSuggestion(client, Suggestion::decode(json(text)), autoSend, {}));
    };
    const char* borderline = R"({"verdict":"send","verification":"borderline","risky":false})";
    const std::optional<Suggestion> held = prepared(borderline, true);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->autoSendVoice, false);
    EXPECT_TRUE(held->risky);
    EXPECT_TRUE(held->tripwireRisky);
    EXPECT_EQ(prepared(borderline, std::nullopt), Suggestion::decode(json(borderline)));
    const char* stated = R"({"verdict":"send","auto_send_voice":true,"risky":false,"tripwire_risky":false})";
    EXPECT_EQ(prepared(stated, false), Suggestion::decode(json(stated)));

    EXPECT_FALSE(prepared(R"({"verdict":"card_answered","card":"card_1","index":8})", std::nullopt));
    EXPECT_FALSE(prepared(R"({"verdict":"later"})", std::nullopt));
    EXPECT_TRUE(prepared(R"({"verdict":"later","verification":"reject"})", std::nullopt));
}

TEST_F(HubCaptureCallsTest, aRiskyCardRetryHoldsTheAnswerFromTheCard)
{
    const char* retry = R"({"verdict":"card_retry","risky":true,"card":"card_1","index":1})";
    const struct {
        const char* name;
        HubReply card;
        std::string ending;
    } cases[] = {
        {"pendingQuestion", HubReply::status(200).body(cardDetail(), "application/json"), "held No"},
        {"cardGone", HubReply::error(404, u"gone"_s, {}), "none"},
        {"cardAnswered", HubReply::status(200).body(cardDetail("answered"), "application/json"), "none"},
        {"lost", HubReply::closeBeforeHeaders(), "none"},
        {"tokenRefused", HubReply::status(401), "MacPairingRejectedDuringRecovery"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("GET", u"/v1/cards/card_1"_s).reply(c.card);
        const std::string ending = endingOf([&]() -> std::string {
            const std::optional<Suggestion> prepared = runTask(
                HubCaptureCalls::prepareSuggestion(client, Suggestion::decode(json(retry)), std::nullopt, {}));
            if (!prepared)
                return "none";
            return prepared->heldAnswer ? "held " + prepared->heldAnswer->option.toStdString() : "not held";
        });
        EXPECT_EQ(ending, c.ending);
    }
    EXPECT_EQ(runTask(HubCaptureCalls::prepareSuggestion(
                          client, Suggestion::decode(json(R"({"verdict":"card_retry","risky":true,)"
                                                                R"("card":"card 1","index":1})")),
                          std::nullopt, {})),
              std::nullopt);
}
