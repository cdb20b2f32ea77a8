#include "live/MacHubModelHarness.h"

#include "hub/HubError.h"
#include "hub/HubReads.h"
#include "hub/MacControlRefusal.h"
#include "hub/MacPairingRejectedDuringRecovery.h"
#include "hub/MacTalkRefusal.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

using MacHubModelTest = MacHubModelFixture;

TEST_F(MacHubModelTest, startWithStoredPairingConnectsAndFetchesStateAndSessions)
{
    MacHubModel& hubModel = startPaired();

    EXPECT_EQ(hubModel.pairing(), hubPairing());
    EXPECT_TRUE(hubModel.reachable());
    ASSERT_TRUE(hubModel.state().has_value());
    EXPECT_EQ(hubModel.state()->speaker, u"mac"_s);
    EXPECT_EQ(hubModel.sessions().first().thread, u"t1"_s);
    EXPECT_EQ(hubModel.displayedHubURL(), hub.baseUrl().toString());
    EXPECT_EQ(hubModel.connectionID(), 0);
    const HubRequest request = hub.requests("GET", u"/v1/state"_s).first();
    EXPECT_EQ(request.header("authorization"), QByteArray("Bearer token-1"));
}

TEST_F(MacHubModelTest, secondStartDoesNothing)
{
    MacHubModel& hubModel = startPaired();
    const qsizetype before = stateRequests();
    QSignalSpy pairingChanges(&hubModel, &MacHubModel::pairingChanged);

    runTask(hubModel.start());

    EXPECT_EQ(pairingChanges.size(), 0);
    EXPECT_EQ(stateRequests(), before);
}

TEST_F(MacHubModelTest, startWithNothingStoredImportsABootstrapFileOnceAndConnects)
{
    QTemporaryDir home;
    ASSERT_TRUE(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString file = home.filePath(u"desktop-bootstrap.json"_s);
    QFile bootstrap(file);
    ASSERT_TRUE(bootstrap.open(QIODevice::WriteOnly));
    bootstrap.write(R"({"url":")" + hub.baseUrl().toString().toUtf8() + R"(","token":"boot-token"})");
    bootstrap.close();
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    MacHubModel& hubModel = makeModel(false, {file});

    runTask(hubModel.start());

    EXPECT_EQ(hubModel.pairing(), hubPairing(u"boot-token"_s));
    EXPECT_TRUE(hubModel.didBootstrapPairing());
    EXPECT_EQ(store.saved, QList<Pairing>{hubPairing(u"boot-token"_s)});
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(TestHub::spinUntil([&] { return hubModel.reachable(); }));
}

TEST_F(MacHubModelTest, storedPairingThatDoesNotLoadIsUnloadedAndImportsNothing)
{
    store.unusableStored = true;
    MacHubModel& hubModel = makeModel();

    runTask(hubModel.start());

    EXPECT_FALSE(hubModel.pairing().has_value());
    EXPECT_TRUE(hubModel.hasUnloadedPairing());
    EXPECT_FALSE(hubModel.didBootstrapPairing());
    EXPECT_EQ(stateRequests(), 0);
}

TEST_F(MacHubModelTest, storedRemotePairingWaitsForConfirmationButLoopbackConnects)
{
    struct Case {
        const char* name;
        QString address;
        bool connects;
    };
    const Case cases[] = {
        {"remoteHttps", u"https://hub.example.ts.net"_s, false},
        {"loopbackHttp", hub.baseUrl().toString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.stored = Pairing(c.address, u"token-1"_s);
        MacHubModel& hubModel = makeModel(true);
        runTask(hubModel.start());

        EXPECT_EQ(hubModel.pairing().has_value(), c.connects);
        EXPECT_EQ(hubModel.pairingToConfirm().has_value(), !c.connects);
        EXPECT_EQ(hubModel.displayedHubURL(), c.address);
    }
}

TEST_F(MacHubModelTest, confirmPairingAdoptsOnlyThePairingThatWaits)
{
    store.stored = Pairing(hub.baseUrl().toString(), u"token-1"_s);
    MacHubModel& hubModel = makeModel(true);
    store.stored = Pairing(u"https://hub.example.ts.net"_s, u"token-1"_s);
    runTask(hubModel.start());
    const Pairing waiting = *hubModel.pairingToConfirm();

    hubModel.confirmPairing(Pairing(waiting.baseURL().toString(), u"other-token"_s));
    EXPECT_FALSE(hubModel.pairing().has_value());

    hubModel.confirmPairing(waiting);
    EXPECT_EQ(hubModel.pairing(), waiting);
    EXPECT_FALSE(hubModel.pairingToConfirm().has_value());
}

TEST_F(MacHubModelTest, pairTestsSavesAndAdoptsMovingTheConnectionOnce)
{
    MacHubModel& hubModel = startPaired();
    defaults.setString(u"mac.speaker"_s, u"mac-device"_s);
    QSignalSpy generations(&hubModel, &MacHubModel::pairingGenerationChanged);

    runTask(hubModel.pair(hubPairing(u"token-2"_s)));

    EXPECT_EQ(hubModel.pairing(), hubPairing(u"token-2"_s));
    EXPECT_EQ(store.saved, QList<Pairing>{hubPairing(u"token-2"_s)});
    EXPECT_TRUE(hubModel.reachable());
    EXPECT_TRUE(hubModel.state().has_value());
    EXPECT_EQ(generations.size(), 1);
    EXPECT_EQ(hubModel.connectionID(), 1);
    // A new token for the same hub keeps the speaker choice; another hub drops it.
    EXPECT_TRUE(defaults.contains(u"mac.speaker"_s));
    TestHub otherHub;
    otherHub.on("GET", u"/v1/state"_s).reply(HubReply::json(stateJson()));
    runTask(hubModel.pair(Pairing(otherHub.baseUrl().toString(), u"token-3"_s)));
    EXPECT_FALSE(defaults.contains(u"mac.speaker"_s));
    EXPECT_EQ(hubModel.connectionID(), 2);
}

TEST_F(MacHubModelTest, pairPassesTheTestRequestsFailureOnAndKeepsEverything)
{
    MacHubModel& hubModel = makeModel();
    runTask(hubModel.start());
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, u"bad token"_s));

    EXPECT_THROW(runTask(hubModel.pair(hubPairing())), HubError);
    EXPECT_FALSE(hubModel.pairing().has_value());
    EXPECT_TRUE(store.saved.isEmpty());
}

TEST_F(MacHubModelTest, laterPairWinsOverOneStillTesting)
{
    MacHubModel& hubModel = makeModel();
    runTask(hubModel.start());
    hub.on("GET", u"/v1/state"_s)
        .when([](const HubRequest& request) { return request.header("authorization") == QByteArray("Bearer first"); })
        .reply(HubReply::json(stateJson()).held());

    const auto both = [&]() -> QCoro::Task<int> {
        int cancelled = 0;
        QCoro::Task<> first = hubModel.pair(hubPairing(u"first"_s));
        hub.waitForHeld(1);
        co_await hubModel.pair(hubPairing(u"second"_s));
        hub.releaseHeld();
        try {
            co_await std::move(first);
        } catch (const CancellationError&) {
            ++cancelled;
        }
        co_return cancelled;
    };
    EXPECT_EQ(runTask(both), 1);
    EXPECT_EQ(hubModel.pairing(), hubPairing(u"second"_s));
    EXPECT_EQ(store.saved, QList<Pairing>{hubPairing(u"second"_s)});
}

TEST_F(MacHubModelTest, forgetReturnsToUnpairedAndDropsTheOldConnectionsResults)
{
    MacHubModel& hubModel = startPaired();
    defaults.setString(u"mac.speaker"_s, u"mac-device"_s);
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(sessionsJson(u"late"_s)).held());
    QSignalSpy generations(&hubModel, &MacHubModel::pairingGenerationChanged);
    const auto forget = [&] { return hubModel.forgetPairing(hubPairing()); };

    EXPECT_TRUE(isCancellation(failureOfCallAcross(false, forget)));
    EXPECT_FALSE(hubModel.pairing().has_value());
    EXPECT_FALSE(hubModel.client().has_value());
    EXPECT_TRUE(hubModel.sessions().isEmpty());
    EXPECT_EQ(generations.size(), 1);
    EXPECT_EQ(store.clears, 1);
    EXPECT_FALSE(defaults.contains(u"mac.speaker"_s));
}

TEST_F(MacHubModelTest, forgetOfAnotherPairingOrAFailingStoreChangesNothing)
{
    MacHubModel& hubModel = startPaired();
    EXPECT_THROW(runTask(hubModel.forgetPairing(hubPairing(u"other"_s))), CancellationError);
    store.failClear = true;
    EXPECT_THROW(runTask(hubModel.forgetPairing(hubPairing())), std::runtime_error);
    EXPECT_EQ(hubModel.pairing(), hubPairing());
    EXPECT_EQ(hubModel.connectionID(), 0);
}

TEST_F(MacHubModelTest, rejectedTokenEndsTheConnectionOnceAndErasesTheStore)
{
    MacHubModel& hubModel = startPaired();
    QSignalSpy generations(&hubModel, &MacHubModel::pairingGenerationChanged);
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::error(401, u"unauthorized"_s, u"revoked"_s));

    runTask(hubModel.refreshSessions());
    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.error().has_value(); }));

    EXPECT_EQ(hubModel.rejectedPairing(), hubPairing());
    EXPECT_EQ(hubModel.pairing(), hubPairing());
    EXPECT_FALSE(hubModel.client().has_value());
    EXPECT_FALSE(hubModel.reachable());
    EXPECT_EQ(hubModel.error(), u"The hub rejected the token (401)."_s);
    EXPECT_EQ(store.clears, 1);
    EXPECT_EQ(generations.size(), 1);

    hubModel.rejectPairing(hubPairing());
    EXPECT_EQ(generations.size(), 1);

    runTask(hubModel.forgetPairing(hubPairing()));
    EXPECT_FALSE(hubModel.rejectedPairing().has_value());
    EXPECT_FALSE(hubModel.pairing().has_value());
}

TEST_F(MacHubModelTest, rejectionWhoseErasingFailsShowsBothTexts)
{
    MacHubModel& hubModel = startPaired();
    store.failClear = true;

    hubModel.rejectPairing(hubPairing());

    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.error().has_value(); }));
    EXPECT_EQ(hubModel.error(), u"The hub rejected the token (401). keychain locked"_s);
    EXPECT_TRUE(hubModel.rejectedPairing().has_value());
}

TEST_F(MacHubModelTest, streamUnauthorizedRejectsOnlyForTheCurrentConnection)
{
    MacHubModel& hubModel = startPaired();
    const HubClient client = *hubModel.client();

    MacHubModel::handleStatus(&hubModel, ConnStatus::unauthorized(), 7, client);
    EXPECT_FALSE(hubModel.rejectedPairing().has_value());

    MacHubModel::handleStatus(&hubModel, ConnStatus::unauthorized(), hubModel.connectionID(), client);
    EXPECT_EQ(hubModel.rejectedPairing(), hubPairing());
    EXPECT_EQ(hubModel.connectionID(), 1);
}

TEST_F(MacHubModelTest, failureKindsForRetryAndRejection)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool rejection;
        bool retryable;
    };
    const Case cases[] = {
        {"unauthorized", std::make_exception_ptr(HubError::unauthorized()), true, false},
        {"voiceRequest401", std::make_exception_ptr(MacVoiceRequestError(401, std::nullopt)), true, false},
        {"recovery", std::make_exception_ptr(MacPairingRejectedDuringRecovery()), true, false},
        {"http429", std::make_exception_ptr(HubError::http(429, {})), false, false},
        {"http500", std::make_exception_ptr(HubError::http(500, {})), false, true},
        {"http503", std::make_exception_ptr(HubError::http(503, {})), false, true},
        {"busy", std::make_exception_ptr(HubError::busy()), false, true},
        {"voiceUnavailable", std::make_exception_ptr(MacVoiceRequestError(500, u"voice_unavailable"_s)), false, false},
        {"voiceRequest502", std::make_exception_ptr(MacVoiceRequestError(502, std::nullopt)), false, true},
        {"voiceRequest409", std::make_exception_ptr(MacVoiceRequestError(409, std::nullopt)), false, false},
        {"talkRefusal", std::make_exception_ptr(MacTalkRefusal::receiptsFull()), false, false},
        {"confirmation", std::make_exception_ptr(HubError::confirmationRequired()), false, false},
        {"cancellation", std::make_exception_ptr(CancellationError()), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isPairingRejection(c.error), c.rejection);
        EXPECT_EQ(isRetryableHubError(c.error), c.retryable);
    }
}

}  // namespace
