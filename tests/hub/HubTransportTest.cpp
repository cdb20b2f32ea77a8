/*
 * Guards the rule that a request which may change something on the hub goes out once, even when
 * its connection closes without an answer. The test hub drops the first connection and holds a
 * success ready for a second copy, so a resend would show in the count of requests and in the
 * ending. The rule is checked first on the transport, method by method, and then through the calls
 * that post, where some may also look up a receipt to learn what became of their request. A
 * separate test covers dropping a stream just as its connection breaks.
 */
#include "hub/HubTransport.h"

#include "TalkCallTestSupport.h"
#include "hub/HeldCardAnswer.h"
#include "hub/HubAttachmentCalls.h"
#include "hub/HubCaptureCalls.h"
#include "hub/HubControlCalls.h"
#include "hub/HubDeliveryCalls.h"
#include "hub/HubRecordReads.h"
#include "hub/HubRequestBuilder.h"
#include "hub/HubSession.h"
#include "support/LogCapture.h"
#include "hub/HubThreadActionCalls.h"
#include "hub/HubThreadCalls.h"

#include <QDateTime>
#include <QJsonObject>
#include <QNetworkReply>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// What a hub that honours keys says to a second copy of a request it has taken already: a call
// that sent its request twice would judge this answer instead of the lost one.
HubReply secondCopyAnswer()
{
    return HubReply::json(QJsonObject{{u"ok"_s, true}, {u"replayed"_s, true}});
}

// How a started request ended: its HTTP status, or what its failure was.
std::string endingOfReply(const OwnedReply& reply)
{
    // The reply makes progress only while this thread's event loop runs, so the wait has to spin
    // it and can't just block.
    if (!TestHub::spinUntil([&] { return reply->isFinished(); }))
        return "still running";
    // For a failed reply finishedStatus throws, and endingOf turns that into the failure's name.
    return endingOf([&] { return std::to_string(HubTransport::finishedStatus(*reply)); });
}

// How a hub call ended: its result described where the tests describe it, else "done".
template<typename T>
QCoro::Task<std::string> endingOfCall(QCoro::Task<T> call)
{
    // The call is taken by value, so the coroutine's own frame keeps it alive while it is
    // suspended. Whether a result can be described is decided at compile time: a type without a
    // fitting described() overload ends as "done", as does a call that returns nothing.
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
        } else {
            T result = co_await std::move(call);
            if constexpr (requires { described(result); })
                co_return described(result);
        }
        co_return "done";
    } catch (...) {
        // Turned into text here, so that calls with different result types all become the same
        // task of a string and fit in one table.
        co_return failureText(std::current_exception());
    }
}

}  // namespace

// Qt sends a request again by itself when its connection closes before the first reply byte. A
// request that may act on the hub never goes a second time: its loss is a loss.
TEST(HubTransport, aRequestThatMayActIsSentOnlyOnce)
{
    // copies counts what reaches the hub. An action gives 1 and a lost connection; the GET gives
    // 2, since Qt repeats it and the second copy is answered with 200, which shows that the hub's
    // script does provoke a resend.
    const struct {
        const char* name;
        QByteArray method;
        QByteArray body;
        bool onKeptAliveConnection;
        std::string ending;
        qsizetype copies;
    } cases[] = {
        {"postWithBody", "POST", R"({"text":"hi"})", false, "HubTransportError.connectionLost", 1},
        {"postWithoutBody", "POST", {}, false, "HubTransportError.connectionLost", 1},
        {"put", "PUT", R"({"mode":"off"})", false, "HubTransportError.connectionLost", 1},
        {"delete", "DELETE", R"({"confirmed":true})", false, "HubTransportError.connectionLost", 1},
        {"postOnAKeptAliveConnection", "POST", R"({"text":"hi"})", true, "HubTransportError.connectionLost", 1},
        {"readIsSentAgain", "GET", {}, false, "200", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hub and session for each row start the counts at zero and leave no idle connection
        // from the row before.
        TestHub hub;
        HubSession session(5s, 10s);
        hub.on("GET", u"/v1/state"_s).reply(HubReply::json(QJsonObject()));
        // A finished read leaves its connection open and idle. The next request then goes out on
        // it, and a close at that moment looks to Qt like an idle connection that ran out, a
        // common reason for it to send again.
        if (c.onKeptAliveConnection) {
            const HubHttpRequest read{"GET", QNetworkRequest(hub.url(u"/v1/state"_s)), {}};
            ASSERT_EQ(endingOfReply(HubTransport::start(session, read)), "200");
        }
        hub.on(c.method, u"/v1/act"_s).reply(HubReply::closeBeforeHeaders()).reply(secondCopyAnswer());

        EXPECT_EQ(endingOfReply(HubTransport::start(session, {c.method, QNetworkRequest(hub.url(u"/v1/act"_s)), c.body})),
                  c.ending);
        const QList<HubRequest> sent = hub.requests(c.method, u"/v1/act"_s);
        EXPECT_EQ(sent.size(), c.copies);
        // Stops the test before first() is called on an empty list.
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.first().body, c.body);
        if (c.onKeptAliveConnection) {
            // The warm-up read was the hub's first request, so equal connections prove that this
            // row really tested reuse.
            EXPECT_EQ(sent.first().connection, hub.firstRequest().connection) << "the idle connection was reused";
        }
    }
}

// A reply dropped while Qt's network thread is still delivering its connection's break (a stream
// the hub cut as the task ended) reports no second error of its own.
TEST(HubTransport, droppingAReplyWhoseConnectionJustBrokeReportsOneErrorOnly)
{
    TestHub hub;
    HubSession session(5s, 10s);
    hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream());
    OwnedReply reply = HubTransport::start(session, {"GET", QNetworkRequest(hub.url(u"/v1/events"_s)), {}});
    ASSERT_TRUE(hub.waitForStreams(1));
    // The status has to be in before the cut, so that the break hits a stream already being read
    // and not a request still waiting for its answer.
    ASSERT_TRUE(TestHub::spinUntil([&] { return HubTransport::headerStatus(*reply).has_value(); }));
    // Captures from here on, so only messages from the break and the drop count.
    const LogCapture log;
    hub.cutStreams();
    // The break reaches this thread as a posted call; it stays undelivered while this thread sleeps.
    QThread::msleep(300);
    // The reply goes while the break is still queued for this thread, which is the order under
    // test; spinning first would deliver the break to a living reply.
    reply.reset();
    // The condition never holds, so this runs the event loop for the full 200 ms and lets the
    // queued break arrive.
    TestHub::spinUntil([] { return false; }, 200ms);
    EXPECT_TRUE(log.messages(QtWarningMsg).isEmpty()) << log.messages(QtWarningMsg).join(u'\n').toStdString();
}

namespace {

class HubPostsTest : public ::testing::Test {
protected:
    HubPostsTest()
    {
        // The hub knows no receipt for any key, so a lookup can't turn a lost request into a
        // proven one, and the call has to end as unknown, unconfirmed or uncertain. The prefix
        // matches whatever key a row uses.
        hub.onPrefix("GET", u"/v1/delivery-receipts/"_s).reply(HubReply::error(404, u"not_found"_s, {}));
        // The card can't be found either, so reading it doesn't settle a lost answer.
        hub.on("GET", u"/v1/cards/card_1"_s).reply(HubReply::error(404, u"not_found"_s, {}));
    }

    // The time lies ten minutes ahead, so it can't pass while the test runs, and the pairing is
    // that of the client that sends the answer.
    HeldCardAnswer heldAnswer() const
    {
        return {u"card_1"_s, u"m1"_s, u"t1"_s, u"Proceed?"_s, u"No"_s, 1,
                QDateTime::currentDateTimeUtc().addSecs(600), u"REQ-1"_s, client.pairing()};
    }

    TestHub hub;
    HubClient client = clientOf(hub);
    std::shared_ptr<MacDeliveryKey> key = std::make_shared<MacDeliveryKey>();
};

}  // namespace

// Every call that posts to the hub, against a hub that closes the first connection without a
// byte: one copy reaches it, and a keyed call proves its outcome through one receipt lookup.
TEST_F(HubPostsTest, everyPostReachesTheHubOnce)
{
    const ThreadRef thread{u"m1"_s, u"t1"_s};
    const SessionCard card = recipientCard();
    // The length is given because the clip contains zero bytes; without it the array would end
    // after five bytes, at the first of them.
    const QByteArray clip("RIFF\x24\0\0\0WAVEfmt ", 16);
    const QString approval(32, u'a');
    const struct {
        const char* name;
        QByteArray method;
        QString path;
        // The lambdas capture by reference and read the key only when called, so they use the new
        // key that the loop makes for each row.
        std::function<QCoro::Task<std::string>()> call;
        std::string ending;
        // One lookup for the utterance, the tell, the card answer and the thread start. Dictation
        // and photos are handed a key as well but make none, and so end as a plain lost
        // connection.
        qsizetype lookups;
    } cases[] = {
        {"utterance", "POST", u"/v1/utterance"_s,
         [&] { return endingOfCall(HubCaptureCalls::sendUtterance(client, clip, key, true, true, std::nullopt, {})); },
         "unknown", 1},
        {"route", "POST", u"/v1/route"_s,
         [&] { return endingOfCall(HubCaptureCalls::route(client, u"hi"_s, false, {}, true, std::nullopt, {})); },
         "HubTransportError.connectionLost", 0},
        {"tell", "POST", u"/v1/tell"_s,
         [&] {
             return endingOfCall(HubDeliveryCalls::tell(client, card, u"hi"_s, {}, u"voice"_s, false, key, true, {}));
         },
         "unconfirmed", 1},
        {"cardAnswer", "POST", u"/v1/cards/card_1/answer"_s,
         [&] { return endingOfCall(HubDeliveryCalls::answerCard(client, heldAnswer(), key, true, {})); }, "unknown",
         1},
        {"dictation", "POST", u"/v1/thread/dictate"_s,
         [&] { return endingOfCall(HubThreadCalls::dictate(client, clip, thread, std::nullopt, key)); },
         "HubTransportError.connectionLost", 0},
        {"threadStart", "POST", u"/v1/threads"_s,
         [&] {
             return endingOfCall(HubThreadCalls::startThread(client, QJsonObject{{u"origin"_s, u"m1"_s}}, key, true, {}));
         },
         "MacStartError.uncertain", 1},
        {"threadPhotos", "POST", u"/v1/z5/photo"_s,
         [&] {
             return endingOfCall(HubAttachmentCalls::sendPhotos(client, card.origin, card.thread, u"look"_s, {"jpeg"},
                                                                u"a1"_s, false, key));
         },
         "HubTransportError.connectionLost", 0},
        {"threadAction", "POST", u"/v1/z5/action"_s,
         [&] { return endingOfCall(HubRecordReads::postZ5(client, u"action"_s, QJsonObject{{u"action"_s, u"stop"_s}})); },
         "HubTransportError.connectionLost", 0},
        {"pin", "POST", u"/v1/inbox/pin"_s,
         [&] { return endingOfCall(HubThreadActionCalls::pin(client, thread, true, false)); },
         "HubTransportError.connectionLost", 0},
        {"settle", "POST", u"/v1/inbox/settle"_s,
         [&] { return endingOfCall(HubThreadActionCalls::settle(client, thread, false)); },
         "HubTransportError.connectionLost", 0},
        {"snooze", "POST", u"/v1/inbox/snooze"_s,
         [&] {
             return endingOfCall(HubThreadActionCalls::snooze(client, thread, QDateTime::currentDateTimeUtc(), false));
         },
         "HubTransportError.connectionLost", 0},
        {"approvalAnswer", "POST", u"/v1/approvals/"_s + approval + u"/answer"_s,
         [&] { return endingOfCall(HubThreadActionCalls::answerApproval(client, approval, true)); },
         "HubTransportError.connectionLost", 0},
        {"listening", "POST", u"/v1/listening"_s,
         [&] { return endingOfCall(HubControlCalls::setListening(client, true, std::nullopt)); },
         "HubTransportError.connectionLost", 0},
        {"skip", "POST", u"/v1/skip"_s, [&] { return endingOfCall(HubControlCalls::skip(client)); },
         "HubTransportError.connectionLost", 0},
        {"speaker", "POST", u"/v1/speaker"_s, [&] { return endingOfCall(HubControlCalls::setSpeaker(client, u"mac"_s)); },
         "HubTransportError.connectionLost", 0},
        {"mute", "POST", u"/v1/mute"_s, [&] { return endingOfCall(HubControlCalls::setMuted(client, true)); },
         "HubTransportError.connectionLost", 0},
        {"voiceprintDeletion", "DELETE", u"/v1/voiceprint"_s,
         [&] { return endingOfCall(HubControlCalls::deleteVoiceprint(client)); }, "HubTransportError.connectionLost", 0},
        {"machineSummary", "PUT", u"/v1/machines/m1/summary"_s,
         [&] { return endingOfCall(HubControlCalls::setSummary(client, u"m1"_s, u"off"_s, std::nullopt)); },
         "HubTransportError.connectionLost", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lookups are counted per key, so a new one keeps the rows apart.
        key = std::make_shared<MacDeliveryKey>();
        // A call that sent twice would get this success and miss its expected ending as well as
        // the count of one.
        hub.on(c.method, c.path).reply(HubReply::closeBeforeHeaders()).reply(secondCopyAnswer());
        EXPECT_EQ(runTask(c.call()), c.ending);
        EXPECT_EQ(hub.requests(c.method, c.path).size(), 1);
        EXPECT_EQ(receiptLookups(hub, *key), c.lookups);
    }
}
