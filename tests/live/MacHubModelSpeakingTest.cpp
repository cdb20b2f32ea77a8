/*
 * Checks how long the model treats a line as being spoken and a hub lease as running, with states
 * and lines handed in directly. The fixture builds the model without starting it; accept() decodes
 * a JSON state, applyLine() feeds the lines, and advance() moves the test clock past the timers
 * these start. settle() comes before advance() where a timer must already be asleep on that clock,
 * or the jump could miss it. The last test is the one that starts the model and connects it to the
 * test hub.
 */
#include "live/MacHubModelHarness.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

QJsonObject device(const QString& id, const QString& platform, const QString& transport = {})
{
    QJsonObject made{{u"id"_s, id}, {u"name"_s, id}, {u"platform"_s, platform}, {u"online"_s, true}};
    if (!transport.isEmpty())
        made.insert(u"transport"_s, transport);
    return made;
}

// A model without a hub connection, fed states and lines by hand, so only its own timers sleep.
class MacHubModelSpeakingTest : public MacHubModelFixture {
protected:
    MacHubModelSpeakingTest() { makeModel(); }

    void accept(QJsonObject json)
    {
        // Each state gets a newly taken ticket, so it counts as the latest one.
        model->acceptState(HubState::decode(json), model->takeStateTicket());
    }

    // The device is "mac", the speaker stateJson() names by default, so the line counts for this
    // output unless a test changes it. Lines with the same group are parts of one item.
    Line spoken(const QString& id, const QString& text, const std::optional<QString>& group = std::nullopt)
    {
        Line line;
        line.id = id;
        line.at = u"2026-01-01T10:00:00Z"_s;
        line.device = u"mac"_s;
        line.text = text;
        line.group = group;
        return line;
    }

    QJsonObject leaseState(const QJsonObject& lease)
    {
        QJsonObject state = stateJson();
        state.insert(u"speaking"_s, lease);
        return state;
    }

    // The end is worked out from the test clock's wall time, so a negative secondsAhead gives a
    // lease that is already over.
    QJsonObject lease(double secondsAhead, const QString& reason = {})
    {
        QJsonObject made{{u"active"_s, true}, {u"until"_s, clock.wallSeconds() + secondsAhead}};
        if (!reason.isEmpty())
            made.insert(u"reason"_s, reason);
        return made;
    }
};

TEST_F(MacHubModelSpeakingTest, aSpokenLineHoldsForItsWordsAndTheSameEventTwiceDoesNotRestartIt)
{
    accept(stateJson());
    model->applyLine(spoken(u"l1"_s, u"two words"_s));
    ASSERT_TRUE(model->speaking());
    ASSERT_TRUE(settle(1));

    // Two words hold for about 3 seconds. The repeat comes at 2, so 2.9 is still speaking and 3.1
    // is not; a restarted hold would have run on to about 5.
    advance(2);
    model->applyLine(spoken(u"l1"_s, u"two words"_s));  // delivered again: nothing restarts
    advance(0.9);
    EXPECT_TRUE(model->speaking());
    advance(0.2);
    EXPECT_FALSE(model->speaking());
    EXPECT_EQ(model->recent().size(), 1);
}

TEST_F(MacHubModelSpeakingTest, aLaterPartOfTheSameItemRestartsTheHoldWithItsOwnLength)
{
    accept(stateJson());
    model->applyLine(spoken(u"a"_s, u"first part"_s, u"g"_s));
    ASSERT_TRUE(settle(1));
    advance(2);
    // Ten words hold for about 4 seconds from their own arrival at 2. At 5.9 the first part's 3
    // seconds are long over, yet b still speaks; at 6.1 it has ended. Both parts share group g, so
    // the recent list has one entry.
    model->applyLine(spoken(u"b"_s, QStringList(10, u"word"_s).join(u' '), u"g"_s));
    ASSERT_TRUE(settle(1));
    advance(3.9);
    ASSERT_TRUE(model->speaking());
    EXPECT_EQ(model->speaking()->id, u"b"_s);
    EXPECT_EQ(model->recent().size(), 1);
    EXPECT_FALSE(model->speakingAmbiguous());
    advance(0.2);
    EXPECT_FALSE(model->speaking());
}

TEST_F(MacHubModelSpeakingTest, linesForAnotherOutputOrWhileMutedOnlyGoIntoTheRecentList)
{
    Line elsewhere = spoken(u"other"_s, u"hello"_s);
    elsewhere.device = u"phone"_s;
    model->applyLine(spoken(u"early"_s, u"before any state"_s));
    accept(stateJson());
    model->applyLine(elsewhere);
    QJsonObject muted = stateJson();
    muted[u"muted"_s] = true;
    accept(muted);
    model->applyLine(spoken(u"quiet"_s, u"hello"_s));
    // A line without text is left out even of the recent list: of the four lines applied, early,
    // other and quiet make the three counted below.
    model->applyLine(spoken(u"empty"_s, QString()));

    EXPECT_FALSE(model->speaking());
    EXPECT_EQ(model->recent().size(), 3);
    EXPECT_EQ(clock.sleeping(), 0);
}

TEST_F(MacHubModelSpeakingTest, aSnapshotWithAnotherSpeakerOrMutedEndsTheSpeakingLine)
{
    accept(stateJson());
    model->applyLine(spoken(u"l1"_s, u"hello there"_s));
    accept(stateJson());
    EXPECT_TRUE(model->speaking());
    accept(stateJson(u"kitchen"_s));
    EXPECT_FALSE(model->speaking());

    accept(stateJson());
    model->applyLine(spoken(u"l2"_s, u"hello again"_s));
    ASSERT_TRUE(model->speaking());
    QJsonObject muted = stateJson();
    muted[u"muted"_s] = true;
    accept(muted);
    EXPECT_FALSE(model->speaking());
}

TEST_F(MacHubModelSpeakingTest, aLeaseCountsAsOverAtItsEndOrAfterTwoMinutes)
{
    accept(leaseState(lease(300)));
    ASSERT_TRUE(settle(1));
    advance(119);
    EXPECT_FALSE(model->expiredLease());
    // Encoding the held lease keeps its exact end; calling lease(300) here would give a later end
    // and so a new lease. With the timer kept, 119 + 1.5 seconds passes the 120-second cap.
    accept(leaseState(model->state()->speaking->encode()));  // the same lease keeps its timer
    advance(1.5);
    ASSERT_TRUE(model->expiredLease());
    EXPECT_EQ(model->expiredLease(), model->state()->speaking);

    accept(leaseState(lease(5)));  // a new lease clears the expired one and times itself
    EXPECT_FALSE(model->expiredLease());
    ASSERT_TRUE(settle(1));
    advance(5.1);
    EXPECT_TRUE(model->expiredLease());
}

TEST_F(MacHubModelSpeakingTest, leasesThatCannotBeTimedGetNoTimer)
{
    for (const QJsonObject& untimed : {lease(300, u"paused"_s), lease(-1), QJsonObject{{u"active"_s, false}, {u"until"_s, 0}}}) {
        accept(leaseState(untimed));
        // Longer than any lease is ever timed for: a timer started by the state would end now.
        advance(121);
        EXPECT_EQ(clock.sleeping(), 0);
        EXPECT_FALSE(model->expiredLease());
    }
}

TEST_F(MacHubModelSpeakingTest, thisComputerIsADesktopDeviceOnTheHubNeverAPhoneApp)
{
    struct Case {
        const char* name;
        QJsonObject device;
        std::optional<QString> selected;
        bool isThisComputer;
    };
    const Case cases[] = {
        {"linuxDesktop", device(u"mac"_s, u"linux"_s), std::nullopt, true},
        {"macDesktop", device(u"mac"_s, u"macOS"_s), std::nullopt, true},
        {"phoneApp", device(u"mac"_s, u"mac"_s, u"app"_s), std::nullopt, false},
        {"phonePlatform", device(u"mac"_s, u"ios"_s), std::nullopt, false},
        {"selectedPhoneNoFallback", device(u"mac"_s, u"linux"_s), u"phone"_s, false},
    };
    // One model serves all the cases, so each pass sets the selection again, also to none. The
    // last case leaves the phone selected: it yields no speaker here, yet the choice itself stays
    // in the defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject state = stateJson();
        state[u"devices"_s] = QJsonArray{c.device, device(u"phone"_s, u"ios"_s)};
        accept(state);
        model->setSelectedMacSpeaker(c.selected);
        EXPECT_EQ(model->macSpeakerID().has_value(), c.isThisComputer);
    }
    EXPECT_EQ(defaults.stringValue(u"mac.speaker"_s).valueOr({}), u"phone"_s);
}

TEST_F(MacHubModelSpeakingTest, aDisconnectEndsTheLineAndForgetsTheRecentList)
{
    store.stored = hubPairing();
    runTask(model->start());
    ASSERT_TRUE(TestHub::spinUntil([&] { return model->reachable(); }));
    model->applyLine(spoken(u"l1"_s, u"hello there"_s));
    ASSERT_TRUE(model->speaking());
    runTask(model->forgetPairing(hubPairing()));
    EXPECT_FALSE(model->speaking());
    EXPECT_TRUE(model->recent().isEmpty());
}

}  // namespace
