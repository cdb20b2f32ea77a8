/*
 * Checks how a MacHubModel switches the speaker, mutes and skips, against a test hub with scripted
 * replies and a clock the tests move by hand. The hub's answer, or a read-back of GET /v1/state,
 * decides whether a change counts or a notice is left in outputNotices(). A skip goes to the hub
 * when another device speaks, and into a request file when this computer does. Each test calls
 * started() before it acts, so that the model is paired and its background loops are asleep.
 */
#include "live/MacHubModelHarness.h"
#include "support/SpeakerAgentFiles.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

QJsonObject hubDevice(const QString& id, const QString& name, const QString& platform, bool online = true)
{
    return QJsonObject{{u"id"_s, id}, {u"name"_s, name}, {u"platform"_s, platform}, {u"online"_s, online}};
}

// The hub speaks on "mac" (this Linux desktop); "kitchen" and "attic" are other outputs.
QJsonObject outputState(const QString& speaker = u"mac"_s, bool muted = false)
{
    QJsonObject state = stateJson(speaker);
    state[u"muted"_s] = muted;
    // Equals the id of the first device, so speaker "mac" makes this computer the output, while
    // "kitchen" leaves the output to another device.
    state[u"you"_s] = u"mac"_s;
    state[u"devices"_s] = QJsonArray{hubDevice(u"mac"_s, u"Desk"_s, u"linux"_s),
                                     hubDevice(u"kitchen"_s, u"Kitchen"_s, u"ios"_s),
                                     hubDevice(u"attic"_s, u"Attic"_s, u"ios"_s, false)};
    return state;
}

class MacHubModelOutputTest : public MacHubModelFixture {
protected:
    MacHubModelOutputTest() { hub.on("GET", u"/v1/state"_s).reply(HubReply::json(outputState())); }

    // Waits for two pending sleeps, so that the loops are at rest before a test counts anything.
    // baseSleepers keeps the number, which lets a test wait for one sleep more than that.
    MacHubModel& started()
    {
        MacHubModel& paired = startPaired();
        EXPECT_TRUE(TestHub::spinUntil([&] { return clock.sleeping() >= 2; }));
        baseSleepers = clock.sleeping();
        return paired;
    }

    qsizetype posts(const QString& path) const { return hub.requests("POST", path).size(); }
    std::optional<QString> notice(MacHubModel::OutputControl control) const
    {
        const auto found = model->outputNotices().constFind(control);
        return found == model->outputNotices().cend() ? std::nullopt : std::optional(*found);
    }
    // A fresh ticket for each call keeps the snapshot from being dropped as older than the current
    // state.
    void acceptHubState(const QJsonObject& json) { model->acceptState(HubState::decode(json), model->takeStateTicket()); }

    int baseSleepers = 0;
};

TEST_F(MacHubModelOutputTest, aCommandCountsOnlyWhenTheHubsAnswerShowsTheChange)
{
    MacHubModel& hubModel = started();
    hub.on("POST", u"/v1/mute"_s).reply(HubReply::json(outputState(u"mac"_s, true)));
    runTask(hubModel.setMuted(true));
    EXPECT_TRUE(hubModel.state()->muted);
    EXPECT_FALSE(hubModel.changingSpeaker());
    EXPECT_TRUE(hubModel.outputNotices().isEmpty());

    runTask(hubModel.setMuted(true));  // already muted: nothing is sent
    EXPECT_EQ(posts(u"/v1/mute"_s), 1);
}

// The POST succeeds but its reply still names mac, so the model reads the state again, which says
// mac too. It then posts a notice and drops the requested id.
TEST_F(MacHubModelOutputTest, anUnconfirmedSpeakerChangeIsReadBackAndNoted)
{
    MacHubModel& hubModel = started();
    const qint64 version = hubModel.outputIssueVersion();
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::json(outputState(u"mac"_s)));  // still the old speaker

    runTask(hubModel.switchSpeaker(u"kitchen"_s));
    EXPECT_EQ(notice(MacHubModel::OutputControl::speaker), u"Couldn’t confirm. Showing what the hub reports."_s);
    EXPECT_EQ(hubModel.outputIssueVersion(), version + 1);
    EXPECT_FALSE(hubModel.changingSpeaker());
    EXPECT_FALSE(hubModel.requestedSpeakerID());

    // The POST still answers with mac; now the read-back fails as well, so there is no reported
    // state to show and the notice ends differently.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(503, u"busy"_s, u"busy"_s));
    runTask(hubModel.switchSpeaker(u"kitchen"_s));
    EXPECT_EQ(notice(MacHubModel::OutputControl::speaker), u"Couldn’t confirm. Couldn’t reach the hub."_s);
    EXPECT_TRUE(hubModel.reachable());  // a read-back never marks the hub unreachable
}

// A 409 is a definite refusal, so the notice names the device asked for instead of saying
// "couldn't confirm". It goes once a snapshot shows kitchen speaking.
TEST_F(MacHubModelOutputTest, aRefusedCommandPostsItsOwnTextAndASnapshotSettlesIt)
{
    MacHubModel& hubModel = started();
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::error(409, u"busy"_s, u"in use"_s));
    runTask(hubModel.switchSpeaker(u"kitchen"_s));
    EXPECT_EQ(notice(MacHubModel::OutputControl::speaker), u"Couldn’t switch to Kitchen."_s);
    EXPECT_FALSE(hubModel.requestedSpeakerID());

    acceptHubState(outputState(u"mac"_s, true));  // same speaker: the notice stays
    EXPECT_TRUE(notice(MacHubModel::OutputControl::speaker));
    acceptHubState(outputState(u"kitchen"_s, true));
    EXPECT_FALSE(notice(MacHubModel::OutputControl::speaker));
}

// The ids fail for different reasons: mac already speaks, attic is listed but offline, nowhere is
// not listed. None leads to a request or a notice.
TEST_F(MacHubModelOutputTest, commandsForUnknownOfflineOrCurrentSpeakersSendNothing)
{
    MacHubModel& hubModel = started();
    for (const QString& id : {u"mac"_s, u"attic"_s, u"nowhere"_s})
        runTask(hubModel.switchSpeaker(id));
    EXPECT_EQ(posts(u"/v1/speaker"_s), 0);
    EXPECT_TRUE(hubModel.outputNotices().isEmpty());
}

TEST_F(MacHubModelOutputTest, aDisconnectDuringACommandDropsItsAnswer)
{
    MacHubModel& hubModel = started();
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::json(outputState(u"kitchen"_s)).held());
    // The reply must be held before the pairing is forgotten and released only afterwards, or the
    // switch would finish while still paired. The command is awaited last, so the checks below run
    // after its late answer; had that been applied, state() would hold kitchen.
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> command = hubModel.switchSpeaker(u"kitchen"_s);
        hub.waitForHeld(1);
        EXPECT_TRUE(hubModel.changingSpeaker());
        co_await hubModel.forgetPairing(hubPairing());
        hub.releaseHeld();
        co_await std::move(command);
    });
    EXPECT_FALSE(hubModel.state());
    EXPECT_FALSE(hubModel.changingSpeaker());
    EXPECT_TRUE(hubModel.outputNotices().isEmpty());
}

// Hub skips: aimed at the hub's live lease and speaking line.
TEST_F(MacHubModelOutputTest, aHubSkipKeepsTheControlsBusyForOneSecond)
{
    MacHubModel& hubModel = started();
    QJsonObject speaking = outputState(u"kitchen"_s);
    speaking[u"speaking"_s] = QJsonObject{{u"active"_s, true}, {u"until"_s, clock.wallSeconds() + 60}};
    acceptHubState(speaking);
    // A 503 does not tell whether the skip took effect, so the notice speaks of confirming and the
    // controls stay busy all the same.
    hub.on("POST", u"/v1/skip"_s).reply(HubReply::error(503, u"busy"_s, u"busy"_s));

    const auto action = hubModel.skipAction();
    ASSERT_TRUE(action);
    (*action)();
    // The settle sleep begins as the notice is posted.
    ASSERT_TRUE(TestHub::spinUntil([&] { return notice(MacHubModel::OutputControl::skip).has_value(); }));
    EXPECT_TRUE(hubModel.skipping());
    EXPECT_FALSE(hubModel.skipAction());
    EXPECT_EQ(notice(MacHubModel::OutputControl::skip), u"Couldn’t confirm the skip."_s);
    // The state is unmuted, so this would send a POST if the skip were not holding the controls.
    runTask(hubModel.setMuted(true));
    EXPECT_EQ(posts(u"/v1/mute"_s), 0);

    acceptHubState(speaking);  // a snapshot while skipping keeps the notice
    EXPECT_TRUE(notice(MacHubModel::OutputControl::skip));
    // Ends the settle sleep. From here on the same snapshot that kept the notice clears it.
    advance(1);
    EXPECT_FALSE(hubModel.skipping());
    acceptHubState(speaking);
    EXPECT_FALSE(notice(MacHubModel::OutputControl::skip));
}

TEST_F(MacHubModelOutputTest, aSkipThatIsLateOrWhoseTargetChangedSendsNothing)
{
    MacHubModel& hubModel = started();
    QJsonObject speaking = outputState(u"kitchen"_s);
    speaking[u"speaking"_s] = QJsonObject{{u"active"_s, true}, {u"until"_s, clock.wallSeconds() + 60}};
    acceptHubState(speaking);
    const std::optional<MacHubModel::SkipTarget> target = hubModel.skipTarget();
    ASSERT_TRUE(target);

    // The braces give the time of the press on both clocks, here 2.5 s ago. The target still
    // matches, so age alone stops this skip.
    runTask(hubModel.skip(*target, {clock.wallSeconds() - 2.5, clock.continuous() - 2.5}));
    // The lease end moves from 60 s to 90 s ahead, so the target taken earlier no longer fits. The
    // next press is fresh, which leaves the mismatch as the only cause.
    speaking[u"speaking"_s] = QJsonObject{{u"active"_s, true}, {u"until"_s, clock.wallSeconds() + 90}};
    acceptHubState(speaking);
    runTask(hubModel.skip(*target, {clock.wallSeconds(), clock.continuous()}));

    EXPECT_EQ(posts(u"/v1/skip"_s), 0);
    EXPECT_FALSE(hubModel.skipping());
    EXPECT_TRUE(hubModel.outputNotices().isEmpty());
}

// A lease in the state outranks a line: the last three cases have a line on kitchen but get no
// target, because the lease has a reason, is inactive or ended a second ago.
TEST_F(MacHubModelOutputTest, onlyALiveLeaseOrALineOnTheSpeakerGivesAHubSkipTarget)
{
    MacHubModel& hubModel = started();
    struct Case {
        const char* name;
        QJsonValue lease;
        bool withLine;
        bool target;
    };
    const double now = clock.wallSeconds();
    const Case cases[] = {
        {"noLeaseNoLine", QJsonValue(), false, false},
        {"lineWithoutLease", QJsonValue(), true, true},
        {"leaseWithReason", QJsonObject{{u"active"_s, true}, {u"until"_s, now + 60}, {u"reason"_s, u"hold"_s}}, true, false},
        {"inactiveLease", QJsonObject{{u"active"_s, false}, {u"until"_s, now + 60}}, true, false},
        {"passedLease", QJsonObject{{u"active"_s, true}, {u"until"_s, now - 1}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hubModel.clearSpeech();
        QJsonObject state = outputState(u"kitchen"_s);
        if (c.lease.isObject())
            state[u"speaking"_s] = c.lease;
        acceptHubState(state);
        if (c.withLine) {
            Line line;
            line.id = u"l1"_s;
            line.device = u"kitchen"_s;
            line.text = u"hello"_s;
            hubModel.applyLine(line);
        }
        EXPECT_EQ(hubModel.skipTarget().has_value(), c.target);
    }
}

// Local skips: this computer's speaker agent is the output, set up in a temporary home.
class MacHubModelLocalSkipTest : public MacHubModelOutputTest {
protected:
    // Lays out what MacLocalPlayback::read() looks at: a heartbeat one second old by the test
    // clock, a speaking file that counts by its presence, and the id of the current attempt.
    MacHubModelLocalSkipTest()
    {
        makeFolder(root(), 0755);
        writeUnit(home.path(), unitRunning(root()));
        writeFile(root() + u"/heartbeat"_s, QByteArray::number(clock.wallSeconds() - 1, 'f', 3));
        writeFile(root() + u"/speaking"_s, {});
        writeFile(root() + u"/playback-attempt"_s, attemptId);
    }

    QString root() const { return home.filePath(u"agent"_s); }
    void readAgent() { model->updateLocalPlayback(MacLocalPlayback::read(home.path(), clock.wallSeconds(), {&clock})); }

    static constexpr char attemptId[] = "0123456789abcdef0123456789abcdef";
    QTemporaryDir home;
};

TEST_F(MacHubModelLocalSkipTest, aLocalSkipLeavesARequestForTheAgent)
{
    MacHubModel& hubModel = started();
    readAgent();
    ASSERT_TRUE(hubModel.localPlayback());
    const std::optional<MacHubModel::SkipTarget> target = hubModel.skipTarget();
    ASSERT_TRUE(target && target->attempt);
    EXPECT_FALSE(hubModel.macOutputIssue());

    // The clock stands still until advance(), so the time in the file can be compared exactly.
    const double pressed = clock.wallSeconds();
    (*hubModel.skipAction())();
    ASSERT_TRUE(settle(baseSleepers + 1));
    QFile request(root() + u"/skip.line"_s);
    ASSERT_TRUE(request.open(QIODevice::ReadOnly));
    const QJsonArray body = QJsonDocument::fromJson(request.readAll()).array();
    EXPECT_EQ(body, (QJsonArray{pressed, QString::fromLatin1(attemptId)}));
    EXPECT_EQ(posts(u"/v1/skip"_s), 0);
    EXPECT_TRUE(hubModel.skipping());
    advance(1);
    EXPECT_FALSE(hubModel.skipping());
}

// The target is taken while both files exist and one is removed before skip(), which therefore has
// to read them again. It then writes no request, and the notice tells the two causes apart.
TEST_F(MacHubModelLocalSkipTest, aPlaybackThatChangedBeforeTheSkipIsReportedNotSkipped)
{
    struct Case {
        const char* name;
        QString removed;
        QString notice;
    };
    const Case cases[] = {
        {"playbackEnded", u"speaking"_s, u"Playback changed before Skip could be sent."_s},
        {"attemptGone", u"playback-attempt"_s, u"Skip requires a Mac player that identifies the current playback."_s},
    };
    MacHubModel& hubModel = started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(root() + u"/speaking"_s, {});
        writeFile(root() + u"/playback-attempt"_s, attemptId);
        readAgent();
        const std::optional<MacHubModel::SkipTarget> target = hubModel.skipTarget();
        ASSERT_TRUE(target);
        ASSERT_TRUE(QFile::remove(root() + u'/' + c.removed));

        runTask(hubModel.skip(*target, {clock.wallSeconds(), clock.continuous()}));
        EXPECT_FALSE(hubModel.skipping());
        EXPECT_FALSE(QFile::exists(root() + u"/skip.line"_s));
        EXPECT_EQ(notice(MacHubModel::OutputControl::skip), c.notice);
        // readAgent() has not run since the removal, so skip() itself stored the new reading in
        // the model.
        EXPECT_FALSE(hubModel.localPlayback()->attempt);
    }
}

// Mode 0775 adds group write to the 0755 set by the constructor. Nothing else differs, so the
// folder's mode alone costs the target.
TEST_F(MacHubModelLocalSkipTest, aRootOthersMayWriteGetsNoSkipTarget)
{
    MacHubModel& hubModel = started();
    ASSERT_EQ(::chmod(native(root()).constData(), 0775), 0);
    readAgent();
    EXPECT_FALSE(hubModel.skipTarget());
    EXPECT_EQ(hubModel.macOutputIssue(), u"Skip requires a Mac player that identifies the current playback."_s);
}

}  // namespace
