/*
 * Runs a table of talk calls against a test hub and compares the text each call ends with to the
 * text its row expects. The tests replay the whole table with replies around the size limit, with
 * redirects, over a session supplied by the client and with replies that trickle in. A path or a
 * reply may depend on the delivery key, so the order is fixed: make the key, register the reply,
 * then run the call. The last test stands apart and checks how query values are encoded into a
 * path.
 */
#include "hub/TalkRequests.h"

#include "TalkCallTestSupport.h"
#include "hub/HubCaptureCalls.h"
#include "hub/HubDeliveryCalls.h"
#include "hub/HubReads.h"
#include "hub/HubReceiptLookups.h"
#include "hub/HubSession.h"
#include "hub/HubThreadCalls.h"
#include "hub/Suggestion.h"

#include <QDateTime>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Results of calls read as records of their own; found by the shared helpers' argument lookup.
std::string described(const MacSTTHints&)
{
    return "hints";
}

// These overloads stay outside the unnamed namespace: argument lookup searches the namespace of
// the argument's type and does not follow into unnamed ones.
std::string described(const MacThreadDictationResult&)
{
    return "dictated";
}

std::string described(const Suggestion& suggestion)
{
    // No row expects "not held", so a card read that yields a suggestion without its held answer
    // fails the test.
    return suggestion.heldAnswer ? "held" : "not held";
}

namespace {

HeldCardAnswer heldAnswerOn(const HubClient& client)
{
    // Index 1 is "No", counted from zero as in the options of CardDetail. The expiry lies ten
    // minutes ahead so that the answer does not lapse while the tests run.
    return {u"card_1"_s, u"m1"_s, u"t1"_s, u"Proceed?"_s, u"No"_s, 1, QDateTime::currentDateTimeUtc().addSecs(600),
            u"REQ-1"_s, client.pairing()};
}

using Run = std::function<QCoro::Task<std::string>(HubClient, std::shared_ptr<MacDeliveryKey>)>;

// One talk call as these tests drive it: where the hub answers it, the most it reads, a reply it
// reads, and how it ends when that reply is read, unreadable (over the limit, redirected) or lost.
struct TalkCall {
    const char* name;
    QByteArray method;
    // A function of the key because the receipt lookup puts the key's value in its path; the other
    // rows ignore the argument.
    std::function<QString(const MacDeliveryKey&)> path;
    qint64 limit;
    // Read by the slow drip test alone: a long call is expected to end with readEnding there, a
    // short one with lostEnding.
    bool isLong;
    int status;
    QByteArray readable;
    std::string readEnding;
    std::string unreadableEnding;
    // Equal to unreadableEnding where the call can only say that its outcome is uncertain, as for
    // utterance and tell. Route, dictation and speechHints tell the two apart: badResponse against
    // timedOut.
    std::string lostEnding;
    // Calls return different types, so each run goes through endingLater, which turns a result or
    // a failure into text and gives the rows one signature.
    Run run;
};

QString fixed(const char* path)
{
    return QString::fromLatin1(path);
}

// Made to fit the retry in the cardRead row: the card and its question are still pending, the
// expiry is far off, and there is a second option for index 1 to select.
const QByteArray CardDetail =
    R"({"id":"card_3","state":"pending","origin":"m1","thread":"t1","message":{"content":[{"type":"ask",)"
    R"("state":"pending","question":"Proceed?","options":["Yes","No"],"expiresAt":"2099-01-01T00:00:00Z"}]}})";

std::vector<TalkCall> talkCalls()
{
    // Limits are in bytes, so 262'144 is 256 KiB. The "@digest@" in the receiptLookup reply is
    // filled in for each run, because a receipt has to carry the digest of the key that was looked
    // up.
    return {
        {"utterance", "POST", [](auto&) { return fixed("/v1/utterance"); }, 262'144, true, 200,
         R"({"verdict":"send"})", "suggestion send", "unknown", "unknown",
         [](HubClient c, auto key) {
             // The clip need not be real audio, as the test hub gives its prepared reply whatever
             // the body holds.
             return endingLater(HubCaptureCalls::sendUtterance(c, "clip", key, false, std::nullopt, std::nullopt, {}));
         }},
        {"route", "POST", [](auto&) { return fixed("/v1/route"); }, 262'144, true, 200, R"({"verdict":"send"})",
         "suggestion send", "HubError.badResponse", "HubTransportError.timedOut",
         [](HubClient c, auto) {
             return endingLater(HubCaptureCalls::route(c, u"hi"_s, false, std::nullopt, std::nullopt, std::nullopt, {}));
         }},
        {"tell", "POST", [](auto&) { return fixed("/v1/tell"); }, 32'768, true, 202,
         R"({"id":"d1","status":"queued","target":{"origin":"m1","thread":"t1"}})", "queued", "unconfirmed",
         "unconfirmed",
         [](HubClient c, auto key) {
             // The row's 202 status matters: a queued record without detail counts as queued under
             // 202 but proves nothing under 200.
             return endingLater(
                 HubDeliveryCalls::tell(c, recipientCard(), u"hi"_s, std::nullopt, u"voice"_s, false, key, false, {}));
         }},
        {"cardAnswer", "POST", [](auto&) { return fixed("/v1/cards/card_1/answer"); }, 32'768, false, 200,
         R"({"id":"card_1","state":"answered","index":1})", "answered", "unknown", "unknown",
         [](HubClient c, auto key) {
             return endingLater(HubDeliveryCalls::answerCard(c, heldAnswerOn(c), key, false, {}));
         }},
        {"dictation", "POST", [](auto&) { return fixed("/v1/thread/dictate"); }, 131'072, true, 200,
         R"({"origin":"m1","thread":"t1","transcript":"hi"})", "dictated", "HubError.badResponse",
         "HubTransportError.timedOut",
         [](HubClient c, auto key) {
             return endingLater(HubThreadCalls::dictate(c, "clip", ThreadRef{u"m1"_s, u"t1"_s}, std::nullopt, key));
         }},
        {"threadStart", "POST", [](auto&) { return fixed("/v1/threads"); }, 32'768, true, 200,
         R"({"origin":"m1","thread":"t9","session":{"origin":"m1","thread":"t9","label":"x"},"receipt":"r"})",
         "thread m1/t9 with card", "MacStartError.uncertain", "MacStartError.uncertain",
         [](HubClient c, auto key) { return endingLater(HubThreadCalls::startThread(c, QJsonObject(), key, false, {})); }},
        {"receiptLookup", "GET", [](auto& key) { return QString(u"/v1/delivery-receipts/"_s + key.value()); }, 16'384, false,
         200, R"({"outcome":"review","route":"utterance","at":"2026-01-02T03:04:05Z","keySha256":"@digest@"})",
         "responseUnavailable", "unknown", "unknown",
         [](HubClient c, auto key) { return endingLater(HubCaptureCalls::recoverOutcome(c, key, true, {})); }},
        {"cardRead", "GET", [](auto&) { return fixed("/v1/cards/card_3"); }, 131'072, false, 200, CardDetail,
         "held", "none", "none",
         [](HubClient c, auto) {
             // A retry names only the card and an option index. Preparing it has to fetch card_3
             // to learn the question and the options, and that fetch is the GET this row measures.
             const Suggestion retry =
                 Suggestion::decode(QJsonObject{{u"verdict"_s, u"card_retry"_s}, {u"risky"_s, true},
                                                {u"card"_s, u"card_3"_s}, {u"index"_s, 1}});
             return endingLater(HubCaptureCalls::prepareSuggestion(c, retry, std::nullopt, {}));
         }},
        {"cardCheck", "GET", [](auto&) { return fixed("/v1/cards/card_2"); }, 131'072, false, 200,
         R"({"id":"card_2","state":"expired"})", "closed", "unknown", "unknown",
         [](HubClient c, auto) {
             HeldCardAnswer answer = heldAnswerOn(c);
             // The shared answer is for card_1, so its id is changed to agree with the path and
             // with the reply. The reply's expired state then ends the check as "closed".
             answer.id = u"card_2"_s;
             return endingLater(HubReceiptLookups::checkCardSettlement(c, answer, u"/v1/cards/card_2"_s, {}));
         }},
        {"speechHints", "GET", [](auto&) { return fixed("/v1/stt-hints"); }, 65'536, false, 200, R"({"names":[]})",
         "hints", "HubError.badResponse", "HubTransportError.timedOut",
         [](HubClient c, auto) { return endingLater(HubReads::sttHints(c)); }},
    };
}

// The readable reply padded with spaces to exactly `size` bytes.
QByteArray padded(const QByteArray& readable, qint64 size)
{
    // JSON allows trailing spaces, so the reply means the same at its new size. A size below the
    // reply's own length adds nothing, and the result is then longer than asked for.
    return readable + QByteArray(size - readable.size(), ' ');
}

class TalkRequestsTest : public ::testing::Test {
protected:
    std::string runCall(const TalkCall& call, const HubReply& reply)
    {
        // Made before the path is worked out, since the path may contain the key; the call then
        // runs with that same key.
        key = std::make_shared<MacDeliveryKey>();
        hub.on(call.method, call.path(*key)).reply(reply);
        return runTask(call.run(client, key));
    }
    HubReply answer(const TalkCall& call, const QByteArray& body) const
    {
        // Takes the digest from the fixture's current key, so a new key must be in place before
        // this is called.
        return HubReply::status(call.status).body(withDigest(body, *key), "application/json");
    }

    TestHub hub;
    HubClient client = clientOf(hub);
    std::shared_ptr<MacDeliveryKey> key = std::make_shared<MacDeliveryKey>();
};

}  // namespace

// Tests both sides of the boundary. For tell, 32,767 and 32,768 bytes are read and 32,769 are not.
TEST_F(TalkRequestsTest, eachCallReadsUpToItsOwnLimit)
{
    for (const TalkCall& call : talkCalls()) {
        SCOPED_TRACE(call.name);
        // Each run has a key of its own, as a receipt is looked up only once per key.
        const auto runWith = [&](qint64 size, bool streamed) {
            key = std::make_shared<MacDeliveryKey>();
            // The digest goes in before the padding. Swapping the 8-character placeholder for 64
            // hex digits afterwards would make the body 56 bytes too long.
            HubReply reply = answer(call, padded(withDigest(call.readable, *key), size));
            // A chunked body has no declared length, so going over the limit shows only as bytes
            // arrive; a declared length gives it away in the headers.
            if (streamed)
                reply.chunked(4096);
            hub.on(call.method, call.path(*key)).reply(reply);
            return runTask(call.run(client, key));
        };
        EXPECT_EQ(runWith(call.limit, false), call.readEnding) << "exactly at the limit";
        EXPECT_EQ(runWith(call.limit - 1, true), call.readEnding) << "one byte under, streamed";
        EXPECT_EQ(runWith(call.limit + 1, true), call.unreadableEnding) << "one byte over, streamed";
        EXPECT_EQ(runWith(call.limit + 1, false), call.unreadableEnding) << "one byte over, declared";
    }
}

TEST_F(TalkRequestsTest, redirectsAreNeverFollowed)
{
    TestHub elsewhere;
    for (const TalkCall& call : talkCalls()) {
        SCOPED_TRACE(call.name);
        const std::string ending = runCall(call, HubReply::redirect(302, elsewhere.url(call.path(*key))));
        // A redirect ends a call in the same way as a reply over the limit: an answer came, but
        // not one the call can read.
        EXPECT_EQ(ending, call.unreadableEnding);
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    // The request list would also be empty if a call connected and sent nothing, so connections
    // are counted as well.
    EXPECT_EQ(elsewhere.connectionCount(), 0);
}

TEST_F(TalkRequestsTest, aClientSessionCarriesEveryCall)
{
    const auto own = std::make_shared<HubSession>(10s, 20s);
    int carried = 0;
    // The manager signals each finished reply, so a call that went through another manager would
    // leave the count short of the table's size.
    QObject::connect(&own->manager(), &QNetworkAccessManager::finished, [&carried] { ++carried; });
    client = clientOf(hub, own);
    const std::vector<TalkCall> calls = talkCalls();
    for (const TalkCall& call : calls) {
        SCOPED_TRACE(call.name);
        key = std::make_shared<MacDeliveryKey>();
        hub.on(call.method, call.path(*key)).reply(answer(call, call.readable));
        EXPECT_EQ(runTask(call.run(client, key)), call.readEnding);
    }
    EXPECT_EQ(carried, qsizetype(calls.size()));
}

TEST_F(TalkRequestsTest, aSlowDripOutlastsOnlyTheShortSession)
{
    // Each reply drips in 16 pieces, one every 400 ms: past the short session's 5 s whole
    // transfer, well within the long session's limits. All calls run at once.
    const std::vector<TalkCall> calls = talkCalls();
    std::vector<std::shared_ptr<MacDeliveryKey>> keys;
    for (const TalkCall& call : calls) {
        // Keys are kept by row index because the calls overlap, and each must run with the key its
        // path and digest were made from.
        keys.push_back(std::make_shared<MacDeliveryKey>());
        // The floor of 64 bytes keeps short replies slow enough. The 12-byte speechHints reply
        // would otherwise drip out in 12 single bytes, about 4.8 s, and could finish inside the
        // short session's 5 s.
        const QByteArray body = padded(withDigest(call.readable, *keys.back()), std::max<qint64>(call.readable.size(), 64));
        // The piece size is rounded up so that there are at most 16 pieces: 64 bytes give (64 +
        // 15) / 16 = 4 bytes each.
        hub.on(call.method, call.path(*keys.back()))
            .reply(HubReply::status(call.status).body(body, "application/json").drip((body.size() + 15) / 16, 400ms));
    }
    const std::vector<std::string> endings = runTask(
        [&]() -> QCoro::Task<std::vector<std::string>> {
            // Tasks start running when created, so filling this list sets the calls going
            // together. Awaiting each one as it is created would run the drips one after another.
            std::vector<QCoro::Task<std::string>> running;
            for (std::size_t i = 0; i < calls.size(); ++i)
                running.push_back(calls[i].run(client, keys[i]));
            std::vector<std::string> ended;
            // Awaited in table order, whichever finishes first, so that an ending keeps the index
            // of its call.
            for (QCoro::Task<std::string>& task : running)
                ended.push_back(co_await std::move(task));
            co_return ended;
        });
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].name);
        EXPECT_EQ(endings[i], calls[i].isLong ? calls[i].readEnding : calls[i].lostEnding);
    }
}

TEST(TalkRequests, queryValuesAreEncodedWhole)
{
    // A bare plus could be read as a space, and a bare ampersand or equals sign would split the
    // value, so these are escaped. The é stays as it is in the returned string.
    EXPECT_EQ(talkPath(u"/v1/x"_s, {{u"a"_s, u"1+1 = 2&b"_s}, {u"c"_s, u"é"_s}}), u"/v1/x?a=1%2B1%20%3D%202%26b&c=é"_s);
    EXPECT_EQ(talkPath(u"/v1/x"_s, {}), u"/v1/x"_s);
    // Half of a surrogate pair has no valid UTF-8 form, so the path is refused instead of being
    // sent with an altered value.
    EXPECT_THROW(talkPath(u"/v1/x"_s, {{u"a"_s, QString(QChar(0xD800))}}), HubError);
}
