/*
 * Runs the live view against a test hub and a test clock, and reads the outcome back from the
 * state of its content. Tests put the talk controller into a phase, change the pending requests or
 * set up local playback, then check the cue, the status or whether the meter loop reads. Meter
 * reads happen on another thread, so their effect is waited for in real time, while the loop's
 * steps follow the test clock. A second fixture opens a microphone through the talk controller to
 * check what is announced to a screen reader.
 */
#include "strip/MacFloatingLiveView.h"

#include "home/SpeakerFixture.h"
#include "speaker/MacMeterReader.h"
#include "speaker/MacPanelMeterLoop.h"
#include "strip/MacFloatingModel.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/PlaybackMeterFile.h"
#include "support/WaitUntil.h"
#include "talk/MacPushToTalk.h"
#include "talk/TalkControllerFixture.h"

#include <QTemporaryDir>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Phase = MacTalkPhase;

// A live view over a hub model on the local test hub, a talk controller, the floating prefs and
// model, with the speaker agent's meter in a temporary folder of the test's.
class MacFloatingLiveViewTest : public SpeakerFixture {
protected:
    MacFloatingLiveViewTest()
    {
        // Both lists start empty, so a pending look comes only from what a test sets up itself.
        hub.on("GET", u"/v1/approvals"_s)
            .reply(HubReply::json(QJsonObject{{u"enabled"_s, true}, {u"requests"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/secret-requests"_s).reply(HubReply::json(QJsonObject{{u"pending"_s, QJsonArray()}}));
    }

    // The view refers to members of this class, which are destroyed before the host in the base
    // fixture. Deleting it here comes ahead of both, and also takes it out of its parent, so it is
    // not deleted twice.
    ~MacFloatingLiveViewTest() override { delete view; }

    MacFloatingLiveView& makeView()
    {
        // One view at a time watches the models. On the first call this deletes null, which does
        // nothing.
        delete view;
        MacFloatingLiveView::Services services{clock, clock};
        services.screenReader = &screenReader;
        services.meterRoot = [root = meter.path()] { return std::optional(root); };
        view = new MacFloatingLiveView({*model, talk, prefs, floating}, std::move(services), [](const auto&) {});
        // Replaces the loop's own read so that a test can tell whether the loop is at work.
        view->meterLoop().read = [reads = reads](const QString& folder, bool mayWait) {
            const MacMeterReader reader{folder};
            // A cached look may be missing, and then the read is not counted.
            std::optional<MacMeterReader::Look> look = mayWait ? std::optional(reader.look()) : reader.lookCached();
            *reads += look.has_value();
            return look;
        };
        host.layout()->addWidget(view);
        host.show();
        return *view;
    }

    const MacFloatingContent::State& shown() const { return view->content().state(); }

    // The hub plays on this computer ("desk"), which the agent's meter says speaks as "ada".
    void playHere(bool muted = false, bool deskOnline = true)
    {
        // The id "desk" has to agree in the hub's device list, the selected speaker, the hub's
        // state and the local playback for the view to take the sound as playing here.
        QJsonArray devices = fourDevices();
        devices[1] = speakerDevice(u"desk"_s, u"Desk"_s, u"linux"_s, deskOnline);
        model->setSelectedMacSpeaker(u"desk"_s);
        acceptHubState(speakerState(u"desk"_s, devices, muted));
        MacLocalPlayback local;
        local.device = u"desk"_s;
        local.playing = true;
        model->updateLocalPlayback(local);
        writeMeter();
    }

    // A block fresh now on the clock the view's meter loop judges it by.
    void writeMeter() { ASSERT_TRUE(PlaybackMeterFile::write(meter.path(), {"ada"}, clock.uptime())); }

    // Steps the loop until the meter's voice reached the view, writing a fresh block before each.
    bool heardAda()
    {
        const auto heard = [this] { return view->meterLoop().glowContext().voice == u"ada"_s; };
        return waitUntil([&] {
            writeMeter();
            // Reads run on another thread: each may take more than one turn of the event loop.
            if (spinUntil(heard, std::chrono::milliseconds(250)))
                return true;
            // Two kinds of time are in play: a read gets up to 250 ms of real time to arrive, and
            // only then does the test clock move on by 0.25 s.
            advance(0.25);
            return false;
        });
    }

    MacPushToTalk talk{defaults, clock, clock};
    MacFloatingPrefs prefs{defaults};
    MacFloatingModel floating;
    QTemporaryDir meter;
    // Atomic because the reading thread adds to it while the test looks, and shared because the
    // read function keeps its own copy of the pointer and so does not depend on the fixture's.
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    MacFloatingLiveView* view = nullptr;
};

TEST_F(MacFloatingLiveViewTest, confirmedAtIsSetOnlyFromSendingToIdleOrNotice)
{
    struct Case {
        const char* name;
        Phase from;
        Phase to;
        bool confirmed;
    };
    const Case cases[] = {
        {"sendingToIdle", Phase::sending, Phase::idle, true},
        {"sendingToNotice", Phase::sending, Phase::notice, true},
        {"sendingToChoose", Phase::sending, Phase::choose, false},
        {"thinkingToIdle", Phase::thinking, Phase::idle, false},
        {"chooseToNotice", Phase::choose, Phase::notice, false},
    };
    makeModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Going through idle first frees each case from the phase in which the last one ended.
        MacPushToTalkTestPeer::enter(talk, Phase::idle);
        MacPushToTalkTestPeer::enter(talk, c.from);
        // A new view has no confirmed time yet, while one kept from an earlier case could still
        // hold that case's.
        makeView();
        // Moves the clock away from the moment the view was made, so the match with uptime() below
        // shows that the time was taken at the change of phase.
        advance(1);
        MacPushToTalkTestPeer::enter(talk, c.to);
        EXPECT_EQ(view->confirmedAt().has_value(), c.confirmed);
        EXPECT_EQ(shown().cue.confirmedAt, view->confirmedAt());
        if (c.confirmed) {
            EXPECT_EQ(*view->confirmedAt(), clock.uptime());
        }
    }
}

TEST_F(MacFloatingLiveViewTest, theFaceAttendsWhileTheMicrophoneGetsReadyOrAMessageIsPrepared)
{
    struct Case {
        const char* name;
        Phase phase;
        bool attending;
        bool pending;
    };
    const Case cases[] = {
        {"idle", Phase::idle, false, false},
        {"permission", Phase::permission, true, false},
        {"opening", Phase::opening, true, false},
        {"recordingBeforeTheMicrophoneOpens", Phase::recording, true, false},
        {"thinking", Phase::thinking, true, false},
        {"choose", Phase::choose, false, false},
        {"sending", Phase::sending, false, true},
        {"notice", Phase::notice, false, false},
    };
    makeModel();
    makeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacPushToTalkTestPeer::enter(talk, c.phase);
        // The peer sets the phase without opening a microphone, so this holds for recording too,
        // which therefore still counts as getting ready.
        EXPECT_FALSE(shown().cue.micOpen);
        EXPECT_EQ(shown().cue.attending, c.attending);
        EXPECT_EQ(shown().cue.pending, c.pending);
    }
}

TEST_F(MacFloatingLiveViewTest, theFaceIsDrawnAgainOnceItSettled)
{
    makeModel();
    MacPushToTalkTestPeer::enter(talk, Phase::sending);
    makeView();
    EXPECT_TRUE(shown().cue.pending) << "sending waits";
    MacPushToTalkTestPeer::enter(talk, Phase::idle);
    const double confirmed = *view->confirmedAt();
    EXPECT_EQ(shown().now, confirmed);
    // The face settles 0.7 s after the confirmation: at 0.69 the state still holds the old time,
    // and 0.01 more brings the one tick.
    advance(0.69);
    EXPECT_EQ(view->settledTick(), 0);
    EXPECT_EQ(shown().now, confirmed);
    advance(0.01);
    EXPECT_EQ(view->settledTick(), 1);
    // The clock got here by adding 0.69 and 0.01 as doubles, so the sum is compared with a small
    // tolerance.
    EXPECT_DOUBLE_EQ(shown().now, confirmed + 0.7) << "the face is judged at the settle time";
    EXPECT_EQ(shown().cue.confirmedAt, confirmed);
}

TEST_F(MacFloatingLiveViewTest, anExpiringRequestStopsTheWaitingLookWithNothingElseChanging)
{
    paired();
    const double expiry = clock.wallSeconds() + 0.2;
    // Answers the refresh below in place of the constructor's empty list. The request is still 0.2
    // s from its expiry when the view is made, so it starts out pending.
    hub.on("GET", u"/v1/secret-requests"_s)
        .reply(HubReply::json(QJsonObject{{u"pending"_s, QJsonArray{QJsonObject{{u"expiresAt"_s, expiry}}}}}));
    model->refreshPending();
    ASSERT_TRUE(waitUntil([&] { return !model->pending().secrets.isEmpty(); }));
    makeView();
    EXPECT_TRUE(shown().cue.pending);
    EXPECT_TRUE(view->pendingTimer().isActive());
    // Only the wall clock passes the expiry. The model is not refreshed, so the view has to notice
    // by itself.
    clock.setWallSeconds(expiry + 1);
    ASSERT_TRUE(waitUntil([&] { return !shown().cue.pending; }));
    EXPECT_FALSE(view->pendingTimer().isActive()) << "nothing left to wait for";
}

TEST_F(MacFloatingLiveViewTest, theMeterLoopRunsOnlyWhileShownPlayingHereUnmutedOnlineAndSpeaking)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool runs;
    };
    // The first case leaves everything in place for the loop to run, and each of the others takes
    // one condition away.
    const Case cases[] = {
        {"allSet", [] {}, true},
        {"offScreen", [this] { floating.setOnScreen(false); }, false},
        {"notPlayingHere", [this] { model->updateLocalPlayback(std::nullopt); }, false},
        {"muted", [this] { playHere(true); }, false},
        {"speakerOffline", [this] { playHere(false, false); }, false},
        {"nothingSpeaking", [this] {
             // Keeps the device and clears only the playing flag, unlike notPlayingHere, which
             // drops the playback altogether.
             MacLocalPlayback silent = *model->localPlayback();
             silent.playing = false;
             model->updateLocalPlayback(silent);
         }, false},
    };
    paired();
    makeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back whatever the last case took away, so the conditions are tested one at a time.
        floating.setOnScreen(true);
        playHere();
        c.arrange();
        EXPECT_EQ(view->meterLoop().key().run, c.runs);
        if (c.runs) {
            ASSERT_TRUE(heardAda());
            EXPECT_TRUE(view->glowEnabled());
            EXPECT_EQ(shown().status.title, u"Ada is speaking"_s);
            EXPECT_TRUE(shown().status.speaking);
            EXPECT_TRUE(shown().glowEnabled);
            continue;
        }
        const int before = reads->load();
        // There is a fresh block to read and time for two steps of 0.25 s, so an unchanged count
        // means that no loop is running.
        writeMeter();
        advance(0.5);
        EXPECT_EQ(reads->load(), before) << "no loop reads the meter";
        EXPECT_FALSE(view->meterLoop().glowContext().voice.has_value());
        EXPECT_FALSE(shown().status.speaking);
    }
}

TEST_F(MacFloatingLiveViewTest, theMeterLoopStopsWithinOneStepOfAChange)
{
    paired();
    makeView();
    floating.setOnScreen(true);
    playHere();
    ASSERT_TRUE(heardAda());
    floating.setOnScreen(false);
    EXPECT_FALSE(view->meterLoop().key().run);
    // The key changes at once, but a read already under way may still finish, so the count is
    // taken one step later. The further second, four steps long, must add nothing.
    advance(0.25);
    const int afterOneStep = reads->load();
    advance(1);
    EXPECT_EQ(reads->load(), afterOneStep);
    EXPECT_FALSE(view->meterLoop().glowContext().voice.has_value()) << "the context starts empty";
    EXPECT_FALSE(shown().glowEnabled);
    EXPECT_EQ(shown().liveClockVisible, false);
}

// A hub model as the hub model fixture makes it, for a test of another fixture.
struct HubModelBeside final : MacHubModelFixture {
    // GoogleTest leaves TestBody pure virtual, so a fixture created by hand needs a body for it.
    // The using line below lets other classes call makeModel.
    void TestBody() override {}
    using MacHubModelFixture::makeModel;
};

// The same view over a talk controller whose microphone opens for real, on a hub model that was
// never paired.
class MacFloatingAnnouncementTest : public TalkControllerFixture {
protected:
    MacFloatingAnnouncementTest()
    {
        MacFloatingLiveView::Services services{clock, clock};
        services.screenReader = &screenReader;
        view = std::make_unique<MacFloatingLiveView>(
            MacFloatingLiveView::Models{hubModels.makeModel(), talk, prefs, floating}, std::move(services),
            [](const auto&) {});
        QObject::connect(view.get(), &MacFloatingLiveView::announced, [this](const QString& text) {
            announced << text;
        });
    }

    HubModelBeside hubModels;
    MacFloatingPrefs prefs{defaults};
    MacFloatingModel floating;
    FakeScreenReaderStatus screenReader;
    // Declared after the models and the screen reader it is given, so it is destroyed before them.
    std::unique_ptr<MacFloatingLiveView> view;
    QStringList announced;
};

TEST_F(MacFloatingAnnouncementTest, theOpeningMicrophoneIsAnnouncedOnScreenToARunningScreenReader)
{
    struct Case {
        const char* name;
        bool onScreen;
        bool screenReader;
        QStringList expected;
    };
    const Case cases[] = {
        {"announced", true, true, {u"Listening…"_s}},
        {"offScreen", false, true, {}},
        {"noScreenReader", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the recording of the case before. The list is cleared only afterwards, so nothing
        // announced on the way counts for this case.
        talk.cancel();
        advance(1);
        announced.clear();
        floating.setOnScreen(c.onScreen);
        screenReader.setRunning(c.screenReader);
        tap();
        EXPECT_TRUE(announced.isEmpty()) << "the microphone is not open yet";
        talk.beginRecording();
        settle();
        // Shows that recording did start, so an empty list comes from the case's own condition and
        // not from a microphone that stayed shut.
        ASSERT_NE(talk.recorder(), nullptr);
        EXPECT_EQ(announced, c.expected);
        // Flips the panel's place on screen and back while the microphone stays open. In offScreen
        // it thus appears for a moment, and still nothing is announced late.
        floating.setOnScreen(!c.onScreen);
        floating.setOnScreen(c.onScreen);
        EXPECT_EQ(announced, c.expected) << "once per opening";
    }
}

}  // namespace
