/*
 * Checks starting a thread and dictating into one against a test hub, and separately how a start
 * reply is judged. A start succeeds only when the reply names the thread or a receipt made for the
 * same key proves it; otherwise it ends as uncertain or as the hub's refusal. When the reply is
 * lost or unreadable, the call asks for the receipt of its key and doesn't post again. Results and
 * failures are turned into one line of text, so that a table row can hold either. The fixture's
 * key remembers lookups, so each further start in a test gets a new one.
 */
#include "hub/HubThreadCalls.h"

#include "TalkCallTestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* Session = R"("session":{"origin":"m1","thread":"t9","label":"New"})";
// The digest differs from key to key, so @digest@ is filled in from the key in use before the
// reply is judged; a receipt with another digest proves nothing.
const std::string StartReceiptObject = R"({"outcome":"delivered","route":"start","origin":"m1","thread":"t9",)"
                                       R"("at":"2026-01-02T03:04:05Z","keySha256":"@digest@"})";
const std::string StartReceipt = "\"receipt\":" + StartReceiptObject;

class HubThreadCallsTest : public ::testing::Test {
protected:
    // With receipts false a start that its reply doesn't prove ends as uncertain at once, without
    // a lookup. The key is read when the call is made, so a test may replace it between starts.
    QCoro::Task<MacStartedThread> start(bool receipts, CancelToken token = {})
    {
        return HubThreadCalls::startThread(client, QJsonObject{{u"project"_s, u"p"_s}, {u"origin"_s, u"m1"_s}}, key,
                                           receipts, std::move(token));
    }
    // Dictates into m1/t1, which the reply has to name as well to be accepted.
    QCoro::Task<MacThreadDictationResult> dictate(std::optional<QString> language = std::nullopt)
    {
        return HubThreadCalls::dictate(client, "clip", ThreadRef{u"m1"_s, u"t1"_s}, std::move(language), key);
    }

    TestHub hub;
    // Built from the hub, so the hub has to be declared first.
    HubClient client = clientOf(hub);
    std::shared_ptr<MacDeliveryKey> key = std::make_shared<MacDeliveryKey>();
};

// One reply of a table and how the call ends on it.
struct ReplyCase {
    const char* name;
    int status;
    std::string body;
    std::string ending;
};

// The quotes make stray spaces around the transcript visible. Flags follow in a fixed order, so
// "'ok' off risky tripwire" says that both are set and that the result isn't uncertain.
std::string dictated(const MacThreadDictationResult& result)
{
    return "'" + result.transcript.toStdString() + "' " + result.verification.toStdString()
         + (result.risky ? " risky" : "") + (result.tripwireRisky ? " tripwire" : "")
         + (result.uncertain ? " uncertain" : "");
}

}  // namespace

TEST(HubThreadCalls, startRepliesProveTheThreadOrAreUncertain)
{
    const MacDeliveryKey key;
    const std::string session = Session;
    const std::string receipt = StartReceipt;

    // A full receipt object in a success reply decides over the session beside it, so the thread
    // comes without its card, while a plain "r1" leaves the card in place. A queued receipt, or
    // one with another digest, isn't proof. At 409 a demand for confirmation wins even over a
    // valid receipt. The code shows in the ending for the 409 "running" but not for the 403.
    const ReplyCase cases[] = {
        {"directReply", 200, R"({"origin":"m1","thread":"t9",)" + session + R"(,"receipt":"r1"})",
         "thread m1/t9 with card"},
        {"directReplyWithoutReceipt", 201, R"({"origin":"m1","thread":"t9",)" + session + "}", "thread m1/t9 with card"},
        {"receiptObject", 200, R"({"origin":"m1","thread":"t9",)" + session + "," + receipt + "}",
         "thread m1/t9 without card"},
        {"receiptQueued", 200, "{" + replaced(receipt, "delivered", "queued") + "}", "MacStartError.uncertain"},
        {"receiptOfAnotherKey", 200, R"({"receipt":{"outcome":"delivered","route":"start","origin":"m1","thread":"t9",)"
                                     R"("at":"2026-01-02T03:04:05Z","keySha256":"x"}})",
         "MacStartError.uncertain"},
        {"successNamingNoThread", 200, R"({"ok":true})", "MacStartError.uncertain"},
        {"notAnObject", 200, "[]", "MacStartError.uncertain"},
        {"confirmationEvenWithReceipt", 409, R"({"code":"confirmation_required",)" + receipt + "}",
         "MacStartError.confirmationRequired"},
        {"staleCatalog", 409, R"({"error":"stale_catalog"})", "MacStartError.staleCatalog"},
        {"otherConflict", 409, R"({"code":"running"})", "http 409 'running'"},
        {"forbidden", 403, R"({"code":"forbidden"})", "http 403 ''"},
        {"receiptsUnavailable", 503, R"({"code":"receipts_unavailable"})", "MacTalkRefusal.receiptsUnavailable"},
        {"serverError", 500, "{}", "http 500 ''"},
        {"unauthorized", 401, "", "HubError.unauthorized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = withDigest(QByteArray::fromStdString(c.body), key);
        EXPECT_EQ(endingOf([&] { return HubThreadCalls::startedThread(body, c.status, key); }), c.ending);
    }
}

TEST_F(HubThreadCallsTest, startSendsOnceAndLooksUpALostReply)
{
    // A success status with a body that isn't a JSON reply proves nothing, so the call has to turn
    // to the receipt.
    hub.on("POST", u"/v1/threads"_s).reply(HubReply::status(200).body("started", "text/plain"));
    hub.on("GET", u"/v1/delivery-receipts/"_s + key->value())
        .reply(talkReply(200, QByteArray::fromStdString(StartReceiptObject), *key));
    EXPECT_EQ(endingOfTask(start(true)), "thread m1/t9 without card");
    const HubRequest sent = hub.requests("POST", u"/v1/threads"_s).first();
    // QJsonObject keeps its keys sorted, so origin comes before project although the request lists
    // them the other way round.
    EXPECT_EQ(sent.body, R"({"origin":"m1","project":"p"})");
    EXPECT_EQ(sent.header("Idempotency-Key"), key->value().toLatin1());

    // The first key has been looked up already, so the check that no lookup happens needs a new
    // one.
    key = std::make_shared<MacDeliveryKey>();
    EXPECT_EQ(endingOfTask(start(false)), "MacStartError.uncertain");
    EXPECT_FALSE(key->lookedUp());

    // Lost: the receipt proves the start. A second copy would have been answered as a replay.
    key = std::make_shared<MacDeliveryKey>();
    hub.on("POST", u"/v1/threads"_s)
        .reply(HubReply::closeBeforeHeaders())
        .reply(talkReply(200, R"({"origin":"m1","thread":"t9","replayed":true})", *key));
    hub.on("GET", u"/v1/delivery-receipts/"_s + key->value())
        .reply(talkReply(200, QByteArray::fromStdString(StartReceiptObject), *key));
    // The hub has counted this test's earlier posts too, so only the difference tells how many
    // this start sent.
    const qsizetype postsBefore = hub.requests("POST", u"/v1/threads"_s).size();
    EXPECT_EQ(endingOfTask(start(true)), "thread m1/t9 without card");
    EXPECT_EQ(hub.requests("POST", u"/v1/threads"_s).size() - postsBefore, 1);
    EXPECT_EQ(receiptLookups(hub, *key), 1);

    key = std::make_shared<MacDeliveryKey>();
    hub.on("POST", u"/v1/threads"_s).reply(HubReply::closeBeforeHeaders());
    const CancelToken token;
    // Cancels as soon as the request has reached the hub. The copy captured here and the one given
    // to the call share their state, so the start sees it.
    QObject::connect(&hub, &TestHub::requestReceived, [token] { token.cancel(); });
    EXPECT_EQ(endingOfTask(start(true, token)), "cancelled");
    // Once cancelled, the call doesn't go on to ask for the receipt of the lost request.
    EXPECT_EQ(receiptLookups(hub, *key), 0);
}

TEST_F(HubThreadCallsTest, dictationCarriesTheThreadAndCaptureKey)
{
    hub.on("POST", u"/v1/thread/dictate"_s)
        .reply(HubReply::json(QJsonObject{{u"origin"_s, u"m1"_s}, {u"thread"_s, u"t1"_s}, {u"transcript"_s, u"hi"_s}}));
    // A plus sign in a query is commonly read as a space, so "pt+BR" has to travel as pt%2BBR, as
    // the target below shows.
    EXPECT_EQ(endingOf([&] { return dictated(runTask(dictate(u"pt+BR"_s))); }), "'hi' off");
    // An empty language leaves the parameter out, just as an absent one would.
    runTask(dictate(QString()));
    const QList<HubRequest> sent = hub.requests("POST", u"/v1/thread/dictate"_s);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].target, "/v1/thread/dictate?origin=m1&thread=t1&language=pt%2BBR");
    EXPECT_EQ(sent[0].header("X-Corvane-Capture"), key->value().toLatin1());
    // The key travels only as the capture's name; it doesn't make the dictation a request that can
    // be repeated under an idempotency key.
    EXPECT_EQ(sent[0].header("Idempotency-Key"), std::nullopt);
    EXPECT_EQ(sent[0].header("Content-Type"), "audio/mp4");
    EXPECT_EQ(sent[0].body, "clip");
    EXPECT_EQ(sent[1].target, "/v1/thread/dictate?origin=m1&thread=t1");
    // Dictating leaves no mark on the key: neither an upload nor a lookup is noted.
    EXPECT_FALSE(key->uploadStarted());
    EXPECT_FALSE(key->lookedUp());
}

TEST_F(HubThreadCallsTest, dictationReplies)
{
    const std::string ours = R"("origin":"m1","thread":"t1",)";
    // An absent verification reads as "off". Risk comes from several sources: the hub's own risky
    // flag sets only risky, while a borderline voice, a transcript that looks like a command ("ls
    // | wc") or the hub's tripwire sets both flags. A rejected speaker becomes a 403 although the
    // hub answered 200. Three different 503 bodies mean that speech recognition is unavailable,
    // but only when the body is an object.
    const ReplyCase cases[] = {
        {"cleanedAndTrimmed", 200, "{" + ours + "\"transcript\":\" fix\\u0007 it\\n\",\"uncertain\":true}",
         "'fix it' off uncertain"},
        {"passed", 200, "{" + ours + R"("transcript":"ok","verification":"pass","risky":true})", "'ok' pass risky"},
        {"borderline", 200, "{" + ours + R"("transcript":"ok","verification":"borderline"})",
         "'ok' borderline risky tripwire"},
        {"commandLike", 200, "{" + ours + R"("transcript":"ls | wc"})", "'ls | wc' off risky tripwire"},
        {"hubTripwire", 200, "{" + ours + R"("transcript":"ok","tripwire_risky":true})", "'ok' off risky tripwire"},
        {"verificationInCapitals", 200, "{" + ours + R"("transcript":"ok","verification":"Pass"})",
         "HubError.badResponse"},
        {"speakerRejected", 200, "{" + ours + R"("transcript":"ok","verification":"reject"})",
         "http 403 'rejected_speaker'"},
        {"anotherThread", 200, R"({"origin":"m1","thread":"t2","transcript":"ok"})", "HubError.badResponse"},
        {"transcriptMissing", 200, "{" + ours + R"("uncertain":false})", "DecodeError"},
        {"optionalMistyped", 200, "{" + ours + R"("transcript":"ok","risky":"yes"})", "DecodeError"},
        {"acceptedIsNotAResult", 202, "{" + ours + R"("transcript":"ok"})", "http 202 ''"},
        {"speechNotInstalled", 503, R"({"error":"speech-to-text is not installed"})",
         "HubError.speechRecognitionUnavailable"},
        {"speechDependencyMissing", 503, R"({"code":"missing_dependency"})", "HubError.speechRecognitionUnavailable"},
        {"speechModelMissing", 503, R"({"code":"stt_model_unavailable"})", "HubError.speechRecognitionUnavailable"},
        {"unavailableNotAnObject", 503, R"(["stt_model_unavailable"])", "http 503 ''"},
        {"refusedWithCode", 413, R"({"code":"clip_too_long"})", "http 413 'clip_too_long'"},
        {"unauthorized", 401, "", "HubError.unauthorized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripting the route again replaces the answer of the row before.
        hub.on("POST", u"/v1/thread/dictate"_s)
            .reply(HubReply::status(c.status).body(QByteArray::fromStdString(c.body), "application/json"));
        EXPECT_EQ(endingOf([&] { return dictated(runTask(dictate())); }), c.ending);
    }
}
