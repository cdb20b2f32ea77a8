/*
 * Clicks the mute toggle against a test hub and checks which requests arrive and when muting is
 * offered. The fixture's hub answers a state read with the shown mute value and a mute request
 * with the opposite one. A click hands back a task that runs on a later turn, so the tests spin
 * the event loop before they count requests.
 */
#include "speaker/MacMuteToggle.h"

#include "live/MacHubModelHarness.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

QJsonObject mutedState(bool muted)
{
    QJsonObject state = stateJson();
    state[u"muted"_s] = muted;
    return state;
}

class MacMuteToggleTest : public MacHubModelFixture {
protected:
    // Sets both replies before the model starts, because the model must find them when it first
    // asks. It returns once the state has arrived, so a click can follow at once.
    MacHubModel& pairedShowing(bool muted)
    {
        hub.on("GET", u"/v1/state"_s).reply(HubReply::json(mutedState(muted)));
        hub.on("POST", u"/v1/mute"_s).reply(HubReply::json(mutedState(!muted)));
        MacHubModel& started = startPaired();
        EXPECT_TRUE(TestHub::spinUntil([&] { return started.reachable() && started.state(); }));
        return started;
    }

    QList<HubRequest> mutes() const { return hub.requests("POST", u"/v1/mute"_s); }
};

TEST_F(MacMuteToggleTest, aClickAsksTheHubOnceForTheOppositeOfWhatIsShown)
{
    for (const bool mutedShown : {false, true}) {
        SCOPED_TRACE(mutedShown ? "mutedShown" : "unmutedShown");
        // Only the model is replaced between rounds. The hub keeps its list of requests, so each
        // round counts from `before`.
        model.reset();
        const qsizetype before = mutes().size();
        MacHubModel& hubModel = pairedShowing(mutedShown);

        const AsyncTask click = MacMuteToggle::click(hubModel, mutedShown);
        EXPECT_EQ(mutes().size(), before) << "the task runs on a later turn";
        ASSERT_TRUE(TestHub::spinUntil([&] { return click.isFinished(); }));

        // Exactly one request was added; the check also keeps constLast() below from running on an
        // empty list.
        ASSERT_EQ(mutes().size(), before + 1);
        EXPECT_EQ(QJsonDocument::fromJson(mutes().constLast().body).object().value(u"muted"_s), QJsonValue(!mutedShown));
        EXPECT_EQ(hubModel.state()->muted, !mutedShown);
    }
}

TEST_F(MacMuteToggleTest, aClickWithoutAPairingDoesNothing)
{
    MacHubModel& hubModel = makeModel();
    ASSERT_FALSE(hubModel.pairing());
    const AsyncTask click = MacMuteToggle::click(hubModel, false);
    EXPECT_TRUE(click.isFinished()) << "no task starts";
    // Passes by running out of time: for 100 ms no mute request may arrive.
    EXPECT_FALSE(TestHub::spinUntil([&] { return !mutes().isEmpty(); }, std::chrono::milliseconds(100)));
}

TEST_F(MacMuteToggleTest, aClickWhosePairingIsReplacedBeforeItRunsSendsNothing)
{
    MacHubModel& hubModel = pairedShowing(false);
    // The click lands while a new pairing is being adopted, just before the model takes it; its
    // task runs on the next turn, when the new pairing is in place.
    std::optional<AsyncTask> click;
    // The `!click` test keeps this to one click, since a later signal could start another that
    // already belongs to the new pairing.
    QObject::connect(&hubModel, &MacHubModel::hasUnloadedPairingChanged, &hubModel, [&] {
        if (!click && hubModel.pairing())
            click = MacMuteToggle::click(hubModel, false);
    });
    runTask(hubModel.pair(hubPairing(u"token-2"_s)));
    // Had the signal never come, there would be no click and the empty request list below would
    // prove nothing.
    ASSERT_TRUE(click);
    ASSERT_TRUE(TestHub::spinUntil([&] { return click->isFinished(); }));
    ASSERT_EQ(hubModel.pairing(), hubPairing(u"token-2"_s));
    EXPECT_TRUE(mutes().isEmpty());
}

TEST_F(MacMuteToggleTest, canMuteNeedsAReachableSettledHubWithADeviceOrMuted)
{
    const auto device = [](const QString& id, const QString& platform) {
        return QJsonObject{{u"id"_s, id}, {u"name"_s, id}, {u"platform"_s, platform}, {u"online"_s, true}};
    };
    const QJsonArray devices{device(u"mac"_s, u"linux"_s), device(u"kitchen"_s, u"ios"_s)};
    struct Case {
        const char* name;
        QJsonArray devices;
        bool muted;
        bool canMute;
    };
    const Case cases[] = {
        {"devices", devices, false, true},
        {"devicesMuted", devices, true, true},
        {"noDeviceUnmuted", {}, false, false},
        {"noDeviceButMutedCanUnmute", {}, true, true},
    };
    MacHubModel& hubModel = makeModel();
    EXPECT_FALSE(MacMuteToggle::canMute(hubModel)) << "without a state";
    model.reset();
    MacHubModel& paired = pairedShowing(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject state = mutedState(c.muted);
        state[u"devices"_s] = c.devices;
        // The state goes straight into the model with a newly taken ticket, so a case needs no
        // request.
        paired.acceptState(HubState::decode(state), paired.takeStateTicket());
        EXPECT_EQ(MacMuteToggle::canMute(paired), c.canMute);
    }

    QJsonObject state = mutedState(false);
    state[u"devices"_s] = devices;
    paired.acceptState(HubState::decode(state), paired.takeStateTicket());
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(state));
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::json(state).held());
    // The task is started but not awaited, and the held reply keeps the switch unfinished while
    // canMute is checked.
    QCoro::Task<> switching = paired.switchSpeaker(u"kitchen"_s);
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_FALSE(MacMuteToggle::canMute(paired)) << "while the speaker changes";
    // The reply must be let go before the task is awaited, or the switch could not finish.
    hub.releaseHeld();
    runTask(std::move(switching));
    EXPECT_TRUE(MacMuteToggle::canMute(paired));

    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(503, u"busy"_s, u"down"_s));
    runTask(paired.refresh(true));
    ASSERT_FALSE(paired.reachable());
    EXPECT_FALSE(MacMuteToggle::canMute(paired)) << "while the hub is unreachable";
}

}  // namespace
