/*
 * Runs a MacTalkConnection against the fixture's test hub and checks which talk calls reach the
 * hub, with which token, and what becomes of an answer once the caller has cancelled. The tests
 * about stopping run the whole table from everyCall, expect a CancellationError from each entry
 * and then use talkRequests to show that no request went out. The other tests first set the hub's
 * replies with hub.on and then run single calls through runTask. A connection is tied to the
 * client and pairing it was built with, so the moment a test builds it, before or after a change
 * to the model, is part of what is tested.
 */
#include "talk/MacTalkConnection.h"

#include "hub/HubError.h"
#include "live/MacHubModelHarness.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Call = std::function<QCoro::Task<>(MacTalkHub&, CancelToken)>;

// Lets calls with different result types share the one Call signature. The result is dropped, but
// an exception from the awaited task still passes through, and the EXPECT_THROW checks depend on
// that. Taking the task by value keeps it alive in this coroutine's frame until it has finished.
template<typename T>
QCoro::Task<> withoutResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Only origin and thread are set, and they match the ThreadRef and the held answer used in
// everyCall.
SessionCard threadCard()
{
    SessionCard card;
    card.origin = u"mac"_s;
    card.thread = u"t1"_s;
    return card;
}

// Every call of the talk hub, each with arguments it would send as they are.
std::vector<std::pair<const char*, Call>> everyCall(const Pairing& pairing)
{
    // Makes a new key at each use, so no two calls share one.
    const auto key = [] { return std::make_shared<MacDeliveryKey>(); };
    // The time lies ten minutes (600 s) ahead and the pairing is the one passed in, which the
    // tests take from the connection under test, so the answer belongs to that connection.
    const HeldCardAnswer held{u"card_1"_s, u"mac"_s, u"t1"_s, u"Proceed?"_s, u"No"_s, 1,
                              QDateTime::currentDateTimeUtc().addSecs(600), u"REQ"_s, pairing};
    // The lambdas capture by value because they are run after this function has returned, when its
    // locals key and held are gone.
    return {
        {"sendUtterance", [=](MacTalkHub& hub, CancelToken token) {
             return withoutResult(hub.sendUtterance("clip", key(), true, std::nullopt, std::nullopt, token));
         }},
        {"route", [=](MacTalkHub& hub, CancelToken token) {
             return withoutResult(hub.route(u"hello"_s, false, std::nullopt, std::nullopt, std::nullopt, token));
         }},
        {"dictate", [=](MacTalkHub& hub, CancelToken token) {
             return withoutResult(hub.dictate("clip", ThreadRef{u"mac"_s, u"t1"_s}, std::nullopt, key(), token));
         }},
        {"tell", [=](MacTalkHub& hub, CancelToken token) {
             return withoutResult(hub.tell(threadCard(), u"hi"_s, std::nullopt, u"voice"_s, false, key(), true, token));
         }},
        {"setListening", [=](MacTalkHub& hub, CancelToken token) {
             return withoutResult(hub.setListening(true, std::nullopt, token));
         }},
        {"answerCard", [=](MacTalkHub& hub, CancelToken token) {
             return withoutResult(hub.answerCard(held, key(), true, token));
         }},
        {"recoverOutcome", [=](MacTalkHub& hub, CancelToken token) {
             return withoutResult(hub.recoverOutcome(key(), true, token));
         }},
    };
}

// Adds a count of talk requests to the model fixture, so that a test can show that nothing was
// sent even though the model talks to the same hub.
class MacTalkConnectionTest : public MacHubModelFixture {
protected:
    // Requests of the talk calls, apart from the model's own reads.
    qsizetype talkRequests() const
    {
        // These are matched as prefixes. The last two end in a slash because an identifier
        // follows, as in the receipt path that ends in a delivery key. The model's read of
        // /v1/state matches none of them and is not counted.
        static const QStringList talkPaths{u"/v1/utterance"_s, u"/v1/route"_s, u"/v1/thread/dictate"_s, u"/v1/tell"_s,
                                           u"/v1/listening"_s, u"/v1/cards/"_s, u"/v1/delivery-receipts/"_s};
        return std::count_if(hub.requests().begin(), hub.requests().end(), [](const HubRequest& request) {
            return std::any_of(talkPaths.begin(), talkPaths.end(),
                               [&](const QString& path) { return request.path.startsWith(path); });
        });
    }
};

}  // namespace

// Covers two ways for a connection to go stale: the model is paired again with another token, or
// its pairing is forgotten. In both cases the calls must end in cancellation before a request is
// made, not in an error from the hub.
TEST_F(MacTalkConnectionTest, sendsNothingOnceThePairingChanged)
{
    MacHubModel& hubModel = startPaired();
    // Has to be built before the new pairing, because it takes the client the model has at this
    // moment.
    MacTalkConnection beforeRepairing(hubModel, *hubModel.client());
    runTask(hubModel.pair(hubPairing(u"token-2"_s)));
    // Built between the two changes, so this one belongs to token-2 and goes stale only when that
    // pairing is forgotten.
    MacTalkConnection beforeForgetting(hubModel, *hubModel.client());
    runTask(hubModel.forgetPairing(hubPairing(u"token-2"_s)));

    for (MacTalkConnection* connection : {&beforeRepairing, &beforeForgetting}) {
        for (const auto& [name, call] : everyCall(connection->pairing())) {
            SCOPED_TRACE(name);
            // runTask rethrows what the coroutine threw, so the type tells a silent cancellation
            // from a HubError.
            EXPECT_THROW(runTask(call(*connection, CancelToken())), CancellationError);
        }
    }
    EXPECT_EQ(talkRequests(), 0);
    // The connection still reports the pairing it was made with, although the model has moved on
    // twice. The calls it refused must not count as a token rejected by the hub either.
    EXPECT_EQ(beforeRepairing.pairing(), hubPairing());
    EXPECT_FALSE(hubModel.rejectedPairing().has_value());
}

// Here the pairing stays valid, so the cancelled token alone has to stop each call before it
// sends.
TEST_F(MacTalkConnectionTest, aCancelledTaskSendsNothing)
{
    MacHubModel& hubModel = startPaired();
    MacTalkConnection connection(hubModel, *hubModel.client());
    CancelToken cancelled;
    cancelled.cancel();
    for (const auto& [name, call] : everyCall(connection.pairing())) {
        SCOPED_TRACE(name);
        EXPECT_THROW(runTask(call(connection, cancelled)), CancellationError);
    }
    EXPECT_EQ(talkRequests(), 0);
}

// Checks the calls that do go out and the values they give back. Three requests are expected in
// all: one to set listening, one to route and one to look up a receipt.
TEST_F(MacTalkConnectionTest, callsGoToTheConnectionsOwnClient)
{
    MacHubModel& hubModel = startPaired();
    MacTalkConnection connection(hubModel, *hubModel.client());
    hub.on("POST", u"/v1/listening"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}, {u"holding"_s, true}}));
    // A "skip" verdict still comes back as a suggestion, because judging verdicts is not the
    // connection's work.
    hub.on("POST", u"/v1/route"_s).reply(HubReply::json(QJsonObject{{u"verdict"_s, u"skip"_s}}));

    EXPECT_EQ(runTask(connection.setListening(true, std::nullopt, {})), std::optional(true));
    const MacCaptureOutcome routed =
        runTask(connection.route(u"skip it"_s, false, std::nullopt, std::nullopt, std::nullopt, {}));
    EXPECT_EQ(routed.kind, MacCaptureOutcome::Kind::suggestion);
    // With false as its second argument recoverOutcome answers unknown without asking the hub. The
    // total of three at the end would be four if it had asked.
    EXPECT_EQ(runTask(connection.recoverOutcome(std::make_shared<MacDeliveryKey>(), false, {})),
              MacCaptureOutcome::unknown());
    // Kept in a variable because its value forms the end of the receipt path checked below. No
    // reply is set for that path, and the outcome is again unknown.
    const auto unfound = std::make_shared<MacDeliveryKey>();
    EXPECT_EQ(runTask(connection.recoverOutcome(unfound, true, {})), MacCaptureOutcome::unknown());
    EXPECT_EQ(hub.requests("GET", QString(u"/v1/delivery-receipts/"_s + unfound->value())).size(), 1);
    for (const HubRequest& sent : hub.requests("POST", u"/v1/route"_s))
        EXPECT_EQ(sent.header("Authorization"), "Bearer token-1");
    // Also guards the loop above, which would check nothing if no route request had been recorded.
    EXPECT_EQ(talkRequests(), 3);
}

// Cancels each call after its request has reached the hub but before the answer is let out.
// Utterance, route and dictation must still deliver that answer, while a tell must end in
// CancellationError even if the hub reports it as delivered.
TEST_F(MacTalkConnectionTest, aCancelledCaptureKeepsTheHubsAnswerButATellDoesNot)
{
    MacHubModel& hubModel = startPaired();
    MacTalkConnection connection(hubModel, *hubModel.client());
    const auto key = [] { return std::make_shared<MacDeliveryKey>(); };
    SessionCard card = threadCard();
    card.label = u"T"_s;
    // One row for each call: the path whose reply is held back, the reply, the call itself, and
    // whether its answer should survive the cancellation.
    const struct {
        const char* name;
        QString path;
        HubReply reply;
        std::function<QCoro::Task<>(CancelToken)> call;
        bool kept;
    } cases[] = {
        {"utterance", u"/v1/utterance"_s,
         HubReply::json(QJsonObject{{u"verdict"_s, u"card_answered"_s}, {u"card"_s, u"c1"_s}, {u"index"_s, 0}}),
         [&](CancelToken token) {
             return withoutResult(connection.sendUtterance("clip", key(), false, std::nullopt, std::nullopt, token));
         },
         true},
        {"route", u"/v1/route"_s, HubReply::json(QJsonObject{{u"ok"_s, true}}),
         [&](CancelToken token) {
             return withoutResult(connection.route(u"hello"_s, false, std::nullopt, std::nullopt, std::nullopt, token));
         },
         true},
        {"dictation", u"/v1/thread/dictate"_s,
         HubReply::json(QJsonObject{{u"origin"_s, u"mac"_s}, {u"thread"_s, u"t1"_s}, {u"transcript"_s, u"x"_s}}),
         [&](CancelToken token) {
             return withoutResult(connection.dictate("clip", ThreadRef{u"mac"_s, u"t1"_s}, std::nullopt, key(), token));
         },
         true},
        {"tell", u"/v1/tell"_s,
         HubReply::json(QJsonObject{{u"id"_s, u"d1"_s}, {u"status"_s, u"delivered"_s}, {u"target"_s, u"T"_s}}),
         [&](CancelToken token) {
             return withoutResult(connection.tell(card, u"hi"_s, std::nullopt, u"voice"_s, false, key(), false, token));
         },
         false},
        // The client gives an unreadable answer as unconfirmed without looking at the token: only
        // the connection drops it.
        {"tellAnsweredUnreadably", u"/v1/tell"_s, HubReply::status(502).body("<html/>", "text/html"),
         [&](CancelToken token) {
             return withoutResult(connection.tell(card, u"hi"_s, std::nullopt, u"voice"_s, false, key(), false, token));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const, so a copy of its reply is marked as held. The hub then keeps the
        // answer back until releaseHeld.
        hub.on("POST", c.path).reply(HubReply(c.reply).held());
        const CancelToken token;
        // A QCoro task starts running as soon as it is created, so the request can go out here,
        // before runTask waits for the end.
        QCoro::Task<> call = c.call(token);
        // Stops the test if no request arrived. Cancelling before the sending would exercise a
        // different rule from the one meant here.
        ASSERT_TRUE(hub.waitForHeld(1));
        // Must come before releaseHeld, so that the answer finds the token already cancelled.
        token.cancel();
        hub.releaseHeld();
        // Only a CancellationError turns this to false. Another exception leaves the loop and
        // fails the test, so an ordinary error cannot pass for a dropped answer.
        bool kept = true;
        try {
            runTask(std::move(call));
        } catch (const CancellationError&) {
            kept = false;
        }
        EXPECT_EQ(kept, c.kept);
    }
}

// A 401 on a talk call must reach the caller as an unauthorized HubError and also make the model
// drop its pairing, its client and the stored copy.
TEST_F(MacTalkConnectionTest, aRefusedTokenMakesTheModelForgetThePairing)
{
    MacHubModel& hubModel = startPaired();
    MacTalkConnection connection(hubModel, *hubModel.client());
    hub.on("POST", u"/v1/tell"_s).reply(HubReply::status(401));
    hub.on("GET", u"/v1/state"_s).reply(HubReply::status(401));  // the model's own check of the refusal

    // Uses try and catch instead of EXPECT_THROW because the kind of the error is checked as well.
    try {
        runTask(connection.tell(threadCard(), u"hi"_s, std::nullopt, u"voice"_s, false,
                                std::make_shared<MacDeliveryKey>(), true, {}));
        ADD_FAILURE() << "the tell succeeded";
    } catch (const HubError& error) {
        EXPECT_EQ(error.kind(), HubError::Kind::unauthorized);
    }
    // The tell may fail before the model has finished its own check, so this waits for the
    // rejection. Once it is recorded, the client must be gone already, and the next line checks
    // that without waiting.
    EXPECT_TRUE(TestHub::spinUntil([&] { return hubModel.rejectedPairing() == hubPairing(); }));
    EXPECT_FALSE(hubModel.client().has_value());
    EXPECT_TRUE(TestHub::spinUntil([&] { return store.clears == 1; }));  // the stored copy is erased too
}

// The connection must notice that its model is gone and cancel every call without touching it.
TEST_F(MacTalkConnectionTest, aConnectionOutlivingItsModelSendsNothing)
{
    MacHubModel& hubModel = startPaired();
    MacTalkConnection connection(hubModel, *hubModel.client());
    // hubModel refers to a destroyed object from here on, so only the connection may be used.
    model.reset();
    for (const auto& [name, call] : everyCall(connection.pairing())) {
        SCOPED_TRACE(name);
        EXPECT_THROW(runTask(call(connection, CancelToken())), CancellationError);
    }
    EXPECT_EQ(talkRequests(), 0);
    EXPECT_EQ(connection.hub(), nullptr);
}
