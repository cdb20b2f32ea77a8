#include "live/MacHubModelHarness.h"

#include "hub/HubError.h"
#include "hub/HubReads.h"
#include "hub/HubRecordReads.h"

using namespace Qt::StringLiterals;

namespace {

using MacHubModelCallTest = MacHubModelFixture;

PairedOperation<QList<SessionCard>> sessionsCall()
{
    return [](HubClient client, CancelToken token) { return HubRecordReads::sessions(client, token); };
}

TEST_F(MacHubModelCallTest, refusesWithoutSendingForACancelledTaskOrAnotherPairing)
{
    MacHubModel& hubModel = startPaired();
    const qsizetype before = hub.requests().size();
    CancelToken cancelled;
    cancelled.cancel();
    const HubClient current = *hubModel.client();
    const HubClient olderToken(hubPairing(u"old-token"_s));

    EXPECT_THROW(runTask(hubModel.withPairedClient(current, true, cancelled, sessionsCall())), CancellationError);
    EXPECT_THROW(runTask(hubModel.withPairedClient(olderToken, false, CancelToken(), sessionsCall())),
                 CancellationError);

    EXPECT_EQ(hub.requests().size(), before);
    EXPECT_FALSE(hubModel.rejectedPairing().has_value());
}

TEST_F(MacHubModelCallTest, passesResultsAndOtherFailuresThrough)
{
    MacHubModel& hubModel = startPaired();
    EXPECT_EQ(runTask(hubModel.withPairedClient(*hubModel.client(), false, CancelToken(), sessionsCall())).size(), 1);

    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::error(500, u"oops"_s, u"broken"_s));
    EXPECT_THROW(runTask(hubModel.withPairedClient(*hubModel.client(), false, CancelToken(), sessionsCall())),
                 HubError);
    EXPECT_FALSE(hubModel.rejectedPairing().has_value());
    EXPECT_TRUE(hubModel.client().has_value());
}

TEST_F(MacHubModelCallTest, cancellationWhileRunningDropsTheResultUnlessKept)
{
    MacHubModel& hubModel = startPaired();
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(sessionsJson()).held());

    // The token is cancelled while the request runs; the hub still answers in full because the
    // operation here ignores the token, as an upload that must finish would.
    const auto cancelMidway = [&](bool keep) -> QCoro::Task<bool> {
        CancelToken token;
        PairedOperation<QList<SessionCard>> untokened = [](HubClient client, CancelToken) {
            return HubRecordReads::sessions(client, CancelToken());
        };
        QCoro::Task<QList<SessionCard>> call = hubModel.withPairedClient(*hubModel.client(), keep, token, untokened);
        hub.waitForHeld(1);
        token.cancel();
        hub.releaseHeld();
        try {
            co_await std::move(call);
        } catch (const CancellationError&) {
            co_return false;
        }
        co_return true;
    };

    EXPECT_FALSE(runTask([&] { return cancelMidway(false); }));
    EXPECT_TRUE(runTask([&] { return cancelMidway(true); }));
}

TEST_F(MacHubModelCallTest, keptResultIsStillDroppedAfterADisconnect)
{
    MacHubModel& hubModel = startPaired();
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(sessionsJson()).held());

    const auto pairAgain = [&] { return hubModel.pair(hubPairing(u"token-2"_s)); };

    EXPECT_TRUE(isCancellation(failureOfCallAcross(true, pairAgain)));
}

TEST_F(MacHubModelCallTest, refusedTokenAfterAReconnectLeavesTheNewPairingAlone)
{
    MacHubModel& hubModel = startPaired();
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::error(401, u"unauthorized"_s, u"old"_s).held());

    const auto pairAgain = [&] { return hubModel.pair(hubPairing(u"token-2"_s)); };

    const std::exception_ptr failure = failureOfCallAcross(false, pairAgain);
    EXPECT_TRUE(isPairingRejection(failure));
    EXPECT_FALSE(hubModel.rejectedPairing().has_value());
    EXPECT_EQ(hubModel.client()->pairing(), hubPairing(u"token-2"_s));
    EXPECT_EQ(store.clears, 0);
}

}  // namespace
