/*
 * Drives the life of a pairing against a local test hub: start, confirm, pair, forget and
 * rejection after a 401. The fixture's store records saves and clears and can hold or fail them,
 * so the tests can check the order of hub request, store write and adoption. The generation signal
 * and connectionID tell one connection from the next, and results that belong to an earlier one
 * have to end as cancelled or be ignored. Races are set up by holding a hub reply or a store
 * write, starting the rival call, and then releasing what was held.
 */
#include "live/MacHubModelHarness.h"

#include "hub/HubError.h"
#include "hub/HubReads.h"
#include "hub/MacControlRefusal.h"
#include "hub/MacPairingRejectedDuringRecovery.h"
#include "hub/MacTalkRefusal.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

using MacHubModelTest = MacHubModelFixture;

// Whether the task ended by cancellation rather than by finishing.
QCoro::Task<bool> endsCancelled(QCoro::Task<> task)
{
    // Cancellation is the one exception turned into a value; any other failure leaves through the
    // coroutine and reaches the test that awaits it.
    try {
        co_await std::move(task);
    } catch (const CancellationError&) {
        co_return true;
    }
    co_return false;
}

// A valid desktop bootstrap file for the test hub, in a private folder; its path.
QString writeBootstrapFile(const QTemporaryDir& home, const QUrl& hubUrl, const QByteArray& token)
{
    // Folder and file get owner-only access, 0700 and 0600. EXPECT is used because ASSERT does not
    // compile in a function that returns a value.
    EXPECT_TRUE(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString file = home.filePath(u"desktop-bootstrap.json"_s);
    QFile bootstrap(file);
    EXPECT_TRUE(bootstrap.open(QIODevice::WriteOnly));
    // The JSON is put together by hand, so the URL and the token must not need escaping; a quote
    // in the token would break the file.
    bootstrap.write(R"({"url":")" + hubUrl.toString().toUtf8() + R"(","token":")" + token + R"("})");
    // Closing writes out the buffered text, so the model later reads a complete file.
    bootstrap.close();
    EXPECT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    return file;
}

TEST_F(MacHubModelTest, startWithStoredPairingConnectsAndFetchesStateAndSessions)
{
    MacHubModel& hubModel = startPaired();

    EXPECT_EQ(hubModel.pairing(), hubPairing());
    EXPECT_TRUE(hubModel.reachable());
    ASSERT_TRUE(hubModel.state().has_value());
    EXPECT_EQ(hubModel.state()->speaker, u"mac"_s);
    EXPECT_EQ(hubModel.sessions().first().thread, u"t1"_s);
    EXPECT_EQ(hubModel.displayedHubURL(), hub.baseUrl().toString());
    // The first adoption at start leaves the connection ID at 0; the tests below count up from
    // there.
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
    const QString file = writeBootstrapFile(home, hub.baseUrl(), "boot-token");
    MacHubModel& hubModel = makeModel(false, {file});

    runTask(hubModel.start());

    EXPECT_EQ(hubModel.pairing(), hubPairing(u"boot-token"_s));
    EXPECT_TRUE(hubModel.didBootstrapPairing());
    // The token has moved: it is saved once in the store and the file is deleted, so a later start
    // would find the stored pairing instead.
    EXPECT_EQ(store.saved, QList<Pairing>{hubPairing(u"boot-token"_s)});
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(TestHub::spinUntil([&] { return hubModel.reachable(); }));
}

TEST_F(MacHubModelTest, storedPairingThatDoesNotLoadIsUnloadedAndImportsNothing)
{
    // A stored pairing that can't be used is not the same as an empty store. The bootstrap file is
    // valid here, yet it must neither replace the stored entry nor be deleted.
    store.unusableStored = true;
    QTemporaryDir home;
    const QString file = writeBootstrapFile(home, hub.baseUrl(), "boot-token");
    MacHubModel& hubModel = makeModel(false, {file});

    runTask(hubModel.start());

    EXPECT_FALSE(hubModel.pairing().has_value());
    EXPECT_TRUE(hubModel.hasUnloadedPairing());
    EXPECT_FALSE(hubModel.didBootstrapPairing());
    EXPECT_TRUE(store.saved.isEmpty());
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(stateRequests(), 0);
}

TEST_F(MacHubModelTest, aKeychainThatCannotBeReadIsToldAndNothingIsImportedOrErased)
{
    store.stored = hubPairing(u"stored-token"_s);
    // The store does hold a pairing here, it just can't be read. Treating that as empty would let
    // the bootstrap token overwrite stored-token, so saves, clears and the stored value itself are
    // all checked.
    store.unreadable = KeychainError::notAvailable;
    QTemporaryDir home;
    const QString file = writeBootstrapFile(home, hub.baseUrl(), "boot-token");
    MacHubModel& hubModel = makeModel(false, {file});
    QSignalSpy told(&hubModel, &MacHubModel::keychainUnavailableChanged);

    runTask(hubModel.start());

    EXPECT_TRUE(hubModel.keychainUnavailable());
    EXPECT_EQ(told.size(), 1);
    EXPECT_FALSE(hubModel.pairing().has_value());
    EXPECT_FALSE(hubModel.didBootstrapPairing());
    EXPECT_TRUE(store.saved.isEmpty());
    EXPECT_EQ(store.clears, 0);
    EXPECT_EQ(store.stored, hubPairing(u"stored-token"_s));
    EXPECT_TRUE(QFile::exists(file)) << "the bootstrap file waits for a keychain that can keep it";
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
        // With true, a stored remote address has to be confirmed before it is used. Each case
        // needs a model of its own, because a second start() on the same model does nothing.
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
    // The store is changed after the model was built but before start(), which is what reads it,
    // so the remote address is the one that waits.
    store.stored = Pairing(u"https://hub.example.ts.net"_s, u"token-1"_s);
    runTask(hubModel.start());
    const Pairing waiting = *hubModel.pairingToConfirm();

    // The right address with another token is refused: the whole pairing has to match, so a
    // confirmation can't put through a token other than the waiting one.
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

    // pair() tries the new token with a state request, stores it and only then adopts it, so this
    // one call gives one save, one generation signal and connection ID 1.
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
    // The 401 meets pair() in its trial request, before anything is stored, so the caller gets the
    // HubError and the model stays unpaired.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, u"bad token"_s));

    EXPECT_THROW(runTask(hubModel.pair(hubPairing())), HubError);
    EXPECT_FALSE(hubModel.pairing().has_value());
    EXPECT_TRUE(store.saved.isEmpty());
}

TEST_F(MacHubModelTest, laterPairWinsOverOneStillTesting)
{
    MacHubModel& hubModel = makeModel();
    runTask(hubModel.start());
    // Only the request carrying the first token is held; the second pair's request gets the hub's
    // normal answer and can finish while the first still waits.
    hub.on("GET", u"/v1/state"_s)
        .when([](const HubRequest& request) { return request.header("authorization") == QByteArray("Bearer first"); })
        .reply(HubReply::json(stateJson()).held());

    const auto both = [&]() -> QCoro::Task<bool> {
        // A QCoro task runs as soon as it is called, up to its first wait, so the first pair is
        // under way before anything awaits it.
        QCoro::Task<> first = hubModel.pair(hubPairing(u"first"_s));
        hub.waitForHeld(1);
        co_await hubModel.pair(hubPairing(u"second"_s));
        hub.releaseHeld();
        // The first pair's trial succeeds in the end, but by then it has been overtaken. It must
        // end as cancelled without saving, which is why the store lists the second pairing alone.
        co_return co_await endsCancelled(std::move(first));
    };
    EXPECT_TRUE(runTask(both));
    EXPECT_EQ(hubModel.pairing(), hubPairing(u"second"_s));
    EXPECT_EQ(store.saved, QList<Pairing>{hubPairing(u"second"_s)});
}

// The keychain is slow: a later pair that began while an earlier one was storing writes after it
// and alone is adopted.
TEST_F(MacHubModelTest, aPairStillStoringLosesToALaterPair)
{
    MacHubModel& hubModel = makeModel();
    runTask(hubModel.start());
    store.holdWrites = true;

    const auto both = [&]() -> QCoro::Task<bool> {
        QCoro::Task<> first = hubModel.pair(hubPairing(u"first"_s));
        EXPECT_TRUE(waitUntil([&] { return store.writesWaiting == 1; }));
        store.holdWrites = false;  // the later write would be quick
        QCoro::Task<> second = hubModel.pair(hubPairing(u"second"_s));
        // An unpaired model makes no state requests of its own, so a count of 2 means one trial
        // request for each pair. Only then is the first write released, with the second pair known
        // to be under way.
        EXPECT_TRUE(waitUntil([&] { return stateRequests() == 2; }));
        store.releaseWrites();
        co_await std::move(second);
        co_return co_await endsCancelled(std::move(first));
    };
    EXPECT_TRUE(runTask(both));
    EXPECT_EQ(hubModel.pairing(), hubPairing(u"second"_s));
    // Both writes appear, in call order. The first had already begun and still lands, but the
    // second follows it, so the store and the model end up with the same pairing.
    EXPECT_EQ(store.saved, (QList<Pairing>{hubPairing(u"first"_s), hubPairing(u"second"_s)}));
    EXPECT_EQ(store.stored, hubPairing(u"second"_s));
}

// A forget while a pair is storing its pairing erases after that write and is not undone by it.
TEST_F(MacHubModelTest, aForgetDuringAPairsWriteStays)
{
    MacHubModel& hubModel = startPaired();
    store.holdWrites = true;

    const auto pairThenForget = [&]() -> QCoro::Task<bool> {
        QCoro::Task<> pairing = hubModel.pair(hubPairing(u"new-token"_s));
        EXPECT_TRUE(waitUntil([&] { return store.writesWaiting == 1; }));
        // The forget names the old pairing, since the new one is not adopted until its write ends.
        // It starts before the release and so has to wait behind that write; erasing first would
        // let the write bring new-token back.
        QCoro::Task<> forgetting = hubModel.forgetPairing(hubPairing());
        store.releaseWrites();
        co_await std::move(forgetting);
        co_return co_await endsCancelled(std::move(pairing));
    };
    EXPECT_TRUE(runTask(pairThenForget));
    EXPECT_FALSE(hubModel.pairing().has_value());
    EXPECT_FALSE(store.stored.has_value());
    EXPECT_EQ(store.clears, 1);
}

TEST_F(MacHubModelTest, forgetReturnsToUnpairedAndDropsTheOldConnectionsResults)
{
    MacHubModel& hubModel = startPaired();
    defaults.setString(u"mac.speaker"_s, u"mac-device"_s);
    // The sessions reply is held so that the forget happens while the call is open; its "late"
    // list must not turn up in the unpaired model.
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
    // When the store can't erase, the caller gets the store's error and the connection stays as it
    // was, still with ID 0. The model must not look unpaired while the token is still stored.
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
    // The state has to refuse the token too: a 401 from the sessions call only starts a check by a
    // state read, and this second 401 confirms it.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, u"revoked"_s));

    runTask(hubModel.refreshSessions());
    // The error text appears after the erase, so waiting for it lets the clear count below be
    // checked without a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return hubModel.error().has_value(); }));

    EXPECT_EQ(hubModel.rejectedPairing(), hubPairing());
    // A rejected pairing still shows as the current one, but without a client, until it is
    // forgotten; the forget at the end of the test clears both.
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
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, u"revoked"_s));

    // A failed erase doesn't undo the rejection. The store's text is added after the rejection's,
    // so one message tells both.
    hubModel.rejectPairing(hubPairing());

    ASSERT_TRUE(waitUntil([&] { return hubModel.error().has_value(); }));
    EXPECT_EQ(hubModel.error(), u"The hub rejected the token (401). keychain locked"_s);
    EXPECT_TRUE(hubModel.rejectedPairing().has_value());
}

// The erase of a rejected pairing starts on the next turn. A model gone by then may have taken
// its store with it: the erase must not touch it.
TEST_F(MacHubModelTest, aModelGoneBeforeItsRejectedPairingIsErasedLeavesTheStoreAlone)
{
    startPaired();
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, u"revoked"_s));
    // Queued as the rejection is applied, so it runs before the erase's first turn.
    QObject::connect(model.get(), &MacHubModel::rejectedPairingChanged, &hub,
                     [this] { QTimer::singleShot(0, &hub, [this] { model.reset(); }); });

    model->rejectPairing(hubPairing());
    ASSERT_TRUE(waitUntil([&] { return model == nullptr; }));
    // One more zero timer lets the turn queued for the erase go by; without it the clear count
    // could be 0 just because it was read too early.
    bool turned = false;
    QTimer::singleShot(0, &hub, [&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }));
    EXPECT_EQ(store.clears, 0);
}

TEST_F(MacHubModelTest, streamUnauthorizedRejectsOnlyForTheCurrentConnection)
{
    MacHubModel& hubModel = startPaired();
    // The client is copied now because the rejection further down takes the model's own one away.
    const HubClient client = *hubModel.client();
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, u"revoked"_s));
    const qsizetype before = stateRequests();

    // The current ID is 0, so a status with ID 7 belongs to another connection and is ignored. The
    // final count of one extra state read also shows that this call started none.
    MacHubModel::handleStatus(&hubModel, ConnStatus::unauthorized(), 7, client);
    EXPECT_FALSE(hubModel.rejectedPairing().has_value());

    MacHubModel::handleStatus(&hubModel, ConnStatus::unauthorized(), hubModel.connectionID(), client);
    ASSERT_TRUE(waitUntil([&] { return hubModel.rejectedPairing().has_value(); }));
    EXPECT_EQ(hubModel.rejectedPairing(), hubPairing());
    EXPECT_EQ(hubModel.connectionID(), 1);
    EXPECT_EQ(stateRequests(), before + 1) << "one fresh state read confirmed the refusal";
}

// A 401 from one endpoint, while the state still takes the token, is one failed call: nothing is
// rejected or erased.
TEST_F(MacHubModelTest, aRefusalTheStateReadDoesNotConfirmIsOnlyAFailedCall)
{
    MacHubModel& hubModel = startPaired();
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::error(401, u"unauthorized"_s, u"flaky"_s));
    const qsizetype before = stateRequests();

    runTask(hubModel.refreshSessions());
    // A refusal while the check runs waits for its verdict; once it has ended without rejecting,
    // the next refusal reads the state again.
    ASSERT_TRUE(waitUntil([&] {
        // Calls made while a check is running add no read. So before + 1 is the check started by
        // refreshSessions(), and before + 2 can come only after that one has ended.
        hubModel.rejectPairing(hubPairing());
        return stateRequests() >= before + 2;
    }));
    EXPECT_FALSE(hubModel.rejectedPairing().has_value());
    EXPECT_TRUE(hubModel.client().has_value());
    EXPECT_EQ(hubModel.connectionID(), 0);
    EXPECT_EQ(store.clears, 0);
}

// The stream's refusal during a hub restart: the state still takes the token, so the stream
// connects again after its longest back-off, from where it was.
TEST_F(MacHubModelTest, aStreamRefusalTheStateDoesNotConfirmConnectsTheStreamAgain)
{
    MacHubModel& hubModel = startPaired();
    ASSERT_TRUE(waitUntil([&] { return hubModel.streamLive(); }));
    ASSERT_TRUE(settle(2));
    const qsizetype streams = hub.streamRequests().size();

    MacHubModel::handleStatus(&hubModel, ConnStatus::unauthorized(), hubModel.connectionID(), *hubModel.client());
    ASSERT_TRUE(settle(3));  // the two polls and the refused stream's wait
    EXPECT_FALSE(hubModel.rejectedPairing().has_value());
    // The wait is 10 seconds on the test clock: no new stream request at 9, one at 10. The
    // connection ID stays 0 throughout, as this is the same connection going on and not a new one.
    advance(9);
    EXPECT_EQ(hub.streamRequests().size(), streams);
    advance(1);
    ASSERT_TRUE(hub.waitForStreams(streams + 1));
    ASSERT_TRUE(waitUntil([&] { return hubModel.streamLive(); }));
    EXPECT_EQ(hubModel.connectionID(), 0);
    EXPECT_EQ(store.clears, 0);
}

TEST_F(MacHubModelTest, failureKindsForRetryAndRejection)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool rejection;
        bool retryable;
    };
    // The columns are rejection, then retryable, and no row is both. The first three rows are the
    // rejections. Server errors such as 500 and 502 can be retried, but the voice_unavailable code
    // overrules its status 500; 429 and 409 are not retryable, while a cancellation is.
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
