/*
 * Checks how a MacHubModel takes in what the hub reports, from replies, streamed events and polls,
 * and how it decides when to ask again. State snapshots carry tickets, so that an older one cannot
 * replace a newer one, and events count only for the current connectionID(). Time comes from a
 * clock that advance() moves; the poll tests first wait with settle() until the loops sleep, or a
 * step would pass them by.
 */
#include "live/MacHubModelHarness.h"

#include "support/WaitUntil.h"

#include <QJsonDocument>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

using MacHubModelSnapshotTest = MacHubModelFixture;

// Gives JSON without line breaks, which the streamed events need: a line break inside would end
// the data field early.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The request is already at the hub when the event is applied, so its reply counts as the older
// snapshot. The caller gets the model's current state, from-event, and not the old-reply that was
// sent.
TEST_F(MacHubModelSnapshotTest, stateEventDuringARequestMakesTheRequestsLateReplyStale)
{
    MacHubModel& hubModel = startPaired();
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(stateJson(u"old-reply"_s)).held());

    const auto eventDuringRequest = [&]() -> QCoro::Task<QString> {
        QCoro::Task<HubState> request = hubModel.refreshState(*hubModel.client(), false);
        hub.waitForHeld(1);
        MacHubModel::handleEvent(&hubModel, u"state"_s, compact(stateJson(u"from-event"_s)),
                                 hubModel.connectionID());
        hub.releaseHeld();
        const HubState state = co_await std::move(request);
        co_return state.speaker;
    };

    EXPECT_EQ(runTask(eventDuringRequest), u"from-event"_s);
    EXPECT_EQ(hubModel.state()->speaker, u"from-event"_s);
}

// Both tickets are taken before either state is accepted, and the newer goes in first. The older
// call is then dropped whole: neither the speaker nor stateOrder() moves back.
TEST_F(MacHubModelSnapshotTest, onlyNewerTicketsApply)
{
    MacHubModel& hubModel = startPaired();
    const qint64 older = hubModel.takeStateTicket();
    const qint64 newer = hubModel.takeStateTicket();
    HubState a = *hubModel.state();
    a.speaker = u"a"_s;
    HubState b = a;
    b.speaker = u"b"_s;

    hubModel.acceptState(b, newer);
    hubModel.acceptState(a, older);

    EXPECT_EQ(hubModel.state()->speaker, u"b"_s);
    EXPECT_EQ(hubModel.stateOrder(), (MacSnapshotOrder{newer, newer}));
}

// Names that differ only in case count as equal, so Studio and studio each get their id in
// brackets, while Desk stays plain.
TEST_F(MacHubModelSnapshotTest, deviceNamesAreMadeOnceForEachListOfDevices)
{
    MacHubModel& hubModel = startPaired();
    EXPECT_TRUE(hubModel.deviceDisplayNames().isEmpty());
    HubState named = *hubModel.state();
    named.devices.clear();
    for (const auto& [id, name] : {std::pair{u"a1"_s, u"Studio"_s}, {u"b2"_s, u"studio"_s}, {u"c3"_s, u"Desk"_s}}) {
        Device device;
        device.id = id;
        device.name = name;
        named.devices.append(device);
    }
    hubModel.acceptState(named, hubModel.takeStateTicket());
    EXPECT_EQ(hubModel.deviceDisplayNames(), (QStringList{u"Studio (a1)"_s, u"studio (b2)"_s, u"Desk"_s}));

    // With the clash gone, the other device loses its suffix too: the names are worked out over
    // the whole list and not per device.
    named.devices[1].name = u"Kitchen"_s;
    hubModel.acceptState(named, hubModel.takeStateTicket());
    EXPECT_EQ(hubModel.deviceDisplayNames(), (QStringList{u"Studio"_s, u"Kitchen"_s, u"Desk"_s}));

    named.speaker = u"c3"_s;  // the same devices
    hubModel.acceptState(named, hubModel.takeStateTicket());
    EXPECT_EQ(hubModel.deviceDisplayNames(), (QStringList{u"Studio"_s, u"Kitchen"_s, u"Desk"_s}));
}

// A state need not come from a refresh to end the error: here an event makes the hub reachable
// again while GET /v1/state is still set to fail.
TEST_F(MacHubModelSnapshotTest, failingRefreshMarksUnreachableUntilTheNextAcceptedState)
{
    MacHubModel& hubModel = startPaired();
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"hub down"_s));

    runTask(hubModel.refresh(false));
    EXPECT_FALSE(hubModel.reachable());
    ASSERT_TRUE(hubModel.error().has_value());

    MacHubModel::handleEvent(&hubModel, u"state"_s, compact(stateJson()), hubModel.connectionID());
    EXPECT_TRUE(hubModel.reachable());
    EXPECT_FALSE(hubModel.error().has_value());
}

// A 403 on the sessions leaves the hub reachable, because the state was read; the list is emptied
// and the error names its part, "Agents: ". A later read of the sessions alone fills the list and
// clears the error.
TEST_F(MacHubModelSnapshotTest, forbiddenSessionsEmptyTheListUntilTheyArriveAgain)
{
    MacHubModel& hubModel = startPaired();
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::error(403, u"forbidden"_s, u"no"_s));

    runTask(hubModel.refresh(false));
    EXPECT_TRUE(hubModel.sessions().isEmpty());
    ASSERT_TRUE(hubModel.error().has_value());
    EXPECT_TRUE(hubModel.error()->startsWith(u"Agents: "_s));
    EXPECT_TRUE(hubModel.reachable());

    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(sessionsJson()));
    runTask(hubModel.refreshSessions());
    EXPECT_FALSE(hubModel.error().has_value());
    EXPECT_EQ(hubModel.sessions().size(), 1);
}

// A quick refresh asked for while one is in flight is folded into it. A failed one leaves the
// shown list and error() as they were, unlike the 403 of a full refresh.
TEST_F(MacHubModelSnapshotTest, quickSessionsRefreshesCoalesceAndShowNoError)
{
    MacHubModel& hubModel = startPaired();
    const auto sessionRequests = [&] { return hub.requests("GET", u"/v1/sessions"_s).size(); };
    const qsizetype before = sessionRequests();
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(sessionsJson(u"t2"_s)).held());

    hubModel.requestQuickSessionsRefresh();
    ASSERT_TRUE(hub.waitForHeld(1));
    hubModel.requestQuickSessionsRefresh();
    // Set while the first request is held, which keeps its t2 reply; a further request would get
    // this 500 instead.
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::error(500, u"oops"_s, u"broken"_s));
    hub.releaseHeld();
    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.sessions().first().thread == u"t2"_s; }));
    EXPECT_EQ(sessionRequests(), before + 1);

    // The condition never holds, so this just runs the event loop for 20 ms and lets the first
    // refresh finish before the next is asked for.
    TestHub::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    hubModel.requestQuickSessionsRefresh();
    EXPECT_TRUE(TestHub::spinUntil([&] { return sessionRequests() == before + 2; }));
    TestHub::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(hubModel.error().has_value());
    EXPECT_EQ(hubModel.sessions().first().thread, u"t2"_s);
}

// The first refresh is held at the sessions, so its state read is already done. The forced call
// adds the second state read, and the sessions are read once, by the first call.
TEST_F(MacHubModelSnapshotTest, forcedRefreshDuringOneOnlyAsksForTheStateAgain)
{
    MacHubModel& hubModel = startPaired();
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(sessionsJson()).held());
    const qsizetype statesBefore = stateRequests();
    const qsizetype sessionsBefore = hub.requests("GET", u"/v1/sessions"_s).size();

    const auto overlapping = [&]() -> QCoro::Task<> {
        QCoro::Task<> first = hubModel.refresh(false);
        hub.waitForHeld(1);
        co_await hubModel.refresh(false);  // returns at once
        co_await hubModel.refresh(true);   // one more state request
        hub.releaseHeld();
        co_await std::move(first);
    };
    runTask(overlapping);

    EXPECT_EQ(stateRequests(), statesBefore + 2);
    EXPECT_EQ(hub.requests("GET", u"/v1/sessions"_s).size(), sessionsBefore + 1);
}

TEST_F(MacHubModelSnapshotTest, voicePolicyComesFromTheOwnCatalogAtMostEveryFiveMinutes)
{
    QJsonObject state = stateJson();
    state.insert(u"you"_s, u"my mac"_s);
    // The state says false and the catalog true, so a policy of true can only have come from the
    // catalog.
    state.insert(u"auto_send_voice"_s, false);
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(state));
    hub.on("GET", u"/v1/machines/my mac/catalog"_s)
        .reply(HubReply::json(QJsonObject{{u"projects"_s, QJsonArray()}, {u"agents"_s, QJsonArray()},
                                          {u"auto_send_voice"_s, true}}));
    // A shown panel keeps the poll at 10 s whether the event stream is live yet or not.
    store.stored = hubPairing();
    MacHubModel& hubModel = makeModel();
    hubModel.setPanelVisible(true);
    runTask(hubModel.start());
    const auto catalogRequests = [&] { return hub.requests("GET", u"/v1/machines/my mac/catalog"_s).size(); };
    // The catalog read runs beside the loops, so it is waited for rather than counted at once.
    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.voicePolicy() == true; }));
    EXPECT_EQ(catalogRequests(), 1);
    EXPECT_EQ(hubModel.client()->voicePolicy(), true);

    ASSERT_TRUE(settle(2));
    for (int poll = 1; poll < 30; ++poll) {  // polls until 290 s after the first fetch
        advance(10);
        ASSERT_TRUE(settle(2));
    }
    EXPECT_EQ(catalogRequests(), 1);
    // 29 steps of 10 s made 290 s; this one reaches 300 s, the five minutes after which the
    // catalog is read again.
    advance(10);
    EXPECT_TRUE(TestHub::spinUntil([&] { return catalogRequests() == 2; }));
}

// Each event is wrong in one way. The first carries another connection's id, the second is not
// JSON, and the third lacks the fields of a line. The last two hold a proper state under a type
// that is not "state", which is matched with its case.
TEST_F(MacHubModelSnapshotTest, eventsOfAnotherConnectionOrThatDoNotDecodeChangeNothing)
{
    MacHubModel& hubModel = startPaired();
    QSignalSpy states(&hubModel, &MacHubModel::stateChanged);
    const qint64 current = hubModel.connectionID();

    MacHubModel::handleEvent(&hubModel, u"state"_s, compact(stateJson(u"stale"_s)), current + 1);
    MacHubModel::handleEvent(&hubModel, u"state"_s, "{not json", current);
    MacHubModel::handleEvent(&hubModel, u"line"_s, "{}", current);
    MacHubModel::handleEvent(&hubModel, u"message"_s, compact(stateJson(u"other"_s)), current);
    MacHubModel::handleEvent(&hubModel, u"State"_s, compact(stateJson(u"other"_s)), current);

    EXPECT_EQ(states.size(), 0);
    EXPECT_EQ(hubModel.state()->speaker, u"mac"_s);
}

// Both events fetch the pending lists, but approval alone raises approvalRevision(), and
// snapshot_required also reads the state.
TEST_F(MacHubModelSnapshotTest, approvalAndSnapshotRequiredEvents)
{
    hub.on("GET", u"/v1/approvals"_s).reply(HubReply::json(QJsonObject{{u"requests"_s, QJsonArray()}}));
    hub.on("GET", u"/v1/secret-requests"_s).reply(HubReply::json(QJsonObject{{u"pending"_s, QJsonArray()}}));
    const auto gets = [&](const QString& path) { return hub.requests("GET", path).size(); };
    MacHubModel& hubModel = startPaired();
    // Lets the fetch of start-up reach the secret requests, so that it is not taken for one
    // started by an event.
    ASSERT_TRUE(waitUntil([&] { return hubModel.streamLive() && gets(u"/v1/secret-requests"_s) > 0; }));
    QSignalSpy approvals(&hubModel, &MacHubModel::approvalRevisionChanged);

    // Each event starts a fetch of the pending lists of its own; a fetch ends with the secret requests.
    const auto startsAPendingFetch = [&](const QString& type) {
        const qsizetype approvalsBefore = gets(u"/v1/approvals"_s);
        const qsizetype secretsBefore = gets(u"/v1/secret-requests"_s);
        MacHubModel::handleEvent(&hubModel, type, "{}", hubModel.connectionID());
        return waitUntil([&] {
            return gets(u"/v1/approvals"_s) > approvalsBefore && gets(u"/v1/secret-requests"_s) > secretsBefore;
        });
    };
    EXPECT_TRUE(startsAPendingFetch(u"approval"_s));
    EXPECT_EQ(hubModel.approvalRevision(), 1);
    EXPECT_EQ(approvals.size(), 1);

    const qsizetype statesBefore = stateRequests();
    EXPECT_TRUE(startsAPendingFetch(u"snapshot_required"_s));
    EXPECT_TRUE(waitUntil([&] { return stateRequests() == statesBefore + 1; }));
    EXPECT_EQ(hubModel.approvalRevision(), 1);
}

// A hub that asks for snapshots in a burst gets one state read in flight and one more after it.
TEST_F(MacHubModelSnapshotTest, aBurstOfSnapshotRequestsReadsTheStateAtMostTwice)
{
    MacHubModel& hubModel = startPaired();
    ASSERT_TRUE(settle(2));
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(stateJson()).held());
    const qsizetype statesBefore = stateRequests();
    const qsizetype sessionsBefore = hub.requests("GET", u"/v1/sessions"_s).size();
    const auto burst = [&] {
        for (int i = 0; i < 500; ++i)
            MacHubModel::handleEvent(&hubModel, u"snapshot_required"_s, "{}", hubModel.connectionID());
    };

    burst();
    ASSERT_TRUE(hub.waitForHeld(1));
    burst();
    hub.releaseHeld();
    // This is the one follow-up read; the 1000 events of both bursts lead to no third, which
    // heldCount() confirms at the end.
    ASSERT_TRUE(hub.waitForHeld(1));
    hub.releaseHeld();
    // Each read is a full refresh, which ends with the sessions.
    ASSERT_TRUE(waitUntil([&] { return hub.requests("GET", u"/v1/sessions"_s).size() == sessionsBefore + 2; }));
    EXPECT_EQ(stateRequests(), statesBefore + 2);
    EXPECT_EQ(hub.heldCount(), 0);
}

// A live status on a reachable hub sends no state request. After a failed refresh the same status
// starts a new one, which is why the route is mended before the second call.
TEST_F(MacHubModelSnapshotTest, liveStatusRefreshesOnlyAnUnreachableHub)
{
    MacHubModel& hubModel = startPaired();
    const qsizetype before = stateRequests();
    MacHubModel::handleStatus(&hubModel, ConnStatus::live(), hubModel.connectionID(), *hubModel.client());
    advance(0);
    EXPECT_EQ(stateRequests(), before);
    EXPECT_TRUE(hubModel.streamLive());

    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"hub down"_s));
    runTask(hubModel.refresh(false));
    ASSERT_FALSE(hubModel.reachable());
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(stateJson()));
    MacHubModel::handleStatus(&hubModel, ConnStatus::live(), hubModel.connectionID(), *hubModel.client());
    EXPECT_TRUE(TestHub::spinUntil([&] { return hubModel.reachable(); }));
}

TEST_F(MacHubModelSnapshotTest, pollRunsEveryTenSecondsWithoutALiveStream)
{
    hub.on("GET", u"/v1/events"_s).reply(HubReply::error(404, u"not_found"_s, u"no stream"_s));
    MacHubModel& hubModel = startPaired();
    ASSERT_TRUE(settle(2));  // the hub poll and the local service poll
    EXPECT_FALSE(hubModel.streamLive());

    // The two steps meet at 10 s: nothing at 9.5 s, one refresh at 10 s, and the next a full 10 s
    // later.
    EXPECT_EQ(refreshesAfter(9.5), 0);
    EXPECT_EQ(refreshesAfter(0.5), 1);
    EXPECT_EQ(refreshesAfter(10), 1);
}

TEST_F(MacHubModelSnapshotTest, pollRunsEveryFortyFiveSecondsWhileLiveAndHiddenElseTen)
{
    MacHubModel& hubModel = startPaired();
    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.streamLive(); }));
    ASSERT_TRUE(settle(2));
    refreshesAfter(45);  // from here on the poll sleeps with the stream live

    EXPECT_EQ(refreshesAfter(44), 0);
    EXPECT_EQ(refreshesAfter(1), 1);

    const qsizetype beforeShowing = hub.requests().size();
    hubModel.setPanelVisible(true);  // one full refresh at once; the poll keeps its current sleep
    EXPECT_TRUE(TestHub::spinUntil([&] { return hub.requests().size() == beforeShowing + 2; }));
    TestHub::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(refreshesAfter(45), 1);
    EXPECT_EQ(refreshesAfter(10), 1);
}

// The id of the last event, 1, is sent back as last-event-id when the stream opens again.
// connectionID() stays 0 through the cut, so the events after it are still accepted.
TEST_F(MacHubModelSnapshotTest, streamEventsReachTheModelAndACutStreamResumes)
{
    MacHubModel& hubModel = startPaired();
    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.streamLive(); }));
    const auto push = [&](const QString& speaker, int id) {
        // The blank line ends the event; without it the event would stay incomplete and not reach
        // the model.
        hub.pushEvent("event: state\nid: " + QByteArray::number(id) + "\ndata: " + compact(stateJson(speaker)) + "\n\n");
        return TestHub::spinUntil([&] { return hubModel.state()->speaker == speaker; });
    };

    EXPECT_TRUE(push(u"first"_s, 1));
    hub.cutStreams();
    ASSERT_TRUE(TestHub::spinUntil([&] { return !hubModel.streamLive(); }));
    advance(1);  // the stream's first back-off
    ASSERT_TRUE(hub.waitForStreams(2));
    EXPECT_EQ(hub.streamRequests().last().header("last-event-id"), QByteArray("1"));
    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.streamLive(); }));
    EXPECT_TRUE(push(u"second"_s, 2));
    EXPECT_EQ(hubModel.connectionID(), 0);
}

// The 401 makes the model drop its client, keep the refused pairing in rejectedPairing() and raise
// connectionID(), so that events of the old connection no longer count. The stored pairing is
// cleared as well, once.
TEST_F(MacHubModelSnapshotTest, streamRefusingTheTokenRejectsThePairing)
{
    hub.on("GET", u"/v1/events"_s).reply(HubReply::error(401, u"unauthorized"_s, u"revoked"_s));
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, u"revoked"_s));
    store.stored = hubPairing();
    MacHubModel& hubModel = makeModel();
    runTask(hubModel.start());

    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.rejectedPairing().has_value(); }));
    EXPECT_FALSE(hubModel.client().has_value());
    EXPECT_EQ(hubModel.connectionID(), 1);
    EXPECT_TRUE(TestHub::spinUntil([&] { return store.clears == 1; }));
}

// Without a pairing there is no hub poll, so the clock has a single sleeper, the service poll.
TEST_F(MacHubModelSnapshotTest, servicePollReadsAtStartThenEverySixtyOrTenWhileThePanelShows)
{
    MacHubModel& hubModel = makeModel();
    QSignalSpy changes(&hubModel, &MacHubModel::localServiceStatusChanged);
    runTask(hubModel.start());
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(probe->asked().size(), 2);
    EXPECT_EQ(hubModel.localServiceStatus(),
              (MacServiceStatus{MacServiceStatus::State::running, MacServiceStatus::State::stopped}));
    // One reading asks the probe twice, once per service, so the number of questions is halved.
    const auto readingsAfter = [&](double seconds) {
        const qsizetype before = probe->asked().size();
        advance(seconds);
        EXPECT_TRUE(settle(1));
        return (probe->asked().size() - before) / 2;
    };

    EXPECT_EQ(readingsAfter(59), 0);
    EXPECT_EQ(readingsAfter(1), 1);
    EXPECT_EQ(changes.size(), 1);  // the same reading again is not published

    hubModel.setPanelVisible(true);
    // One reading at once brings the total from 4 to 6. The poll must be asleep again as well, or
    // the next advance() would come too early.
    EXPECT_TRUE(TestHub::spinUntil([&] { return probe->asked().size() == 6 && clock.sleeping() == 1; }));
    EXPECT_EQ(readingsAfter(10), 1);
    hubModel.setPanelVisible(false);
    EXPECT_EQ(readingsAfter(10), 1);  // the sleep begun while the panel showed
    EXPECT_EQ(readingsAfter(59), 0);
    EXPECT_EQ(readingsAfter(1), 1);
    EXPECT_EQ(stateRequests(), 0);  // unpaired: showing the panel started no refresh
}

}  // namespace
