/*
 * Follows a push-to-talk capture through MacPushToTalk from the press to recording and thinking,
 * and checks what ends it early: a locked screen, a changed pairing, a microphone that fails, a
 * cancel or the controller's own end. The tests steer it through state shared with the fixture,
 * such as the sessions, the hub, the recording and the unlocked flag, which they change between
 * two calls to force an outcome. Controller time moves with the fixture's clock, while reports to
 * the hub arrive asynchronously and are waited for. Table tests that reuse the fixture's
 * controller bring it back to idle between rounds.
 */
#include "talk/MacPushToTalk.h"

#include "hub/HubError.h"
#include "support/HookChange.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/WaitUntil.h"
#include "talk/TalkControllerFixture.h"
#include "talk/TalkHold.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Phase = MacPushToTalk::Phase;

class MacPushToTalkCaptureTest : public TalkControllerFixture {
protected:
    // The listening reports the hub received, "on" or "off", in order.
    static QStringList reports(const FakeTalkHub& hub)
    {
        QStringList made;
        for (const FakeTalkHub::ListeningCall& call : hub.listening())
            made.append(call.on ? u"on"_s : u"off"_s);
        return made;
    }
};

TEST_F(MacPushToTalkCaptureTest, theMicrophoneOpensOnlyWhenEverythingStillHolds)
{
    struct Case {
        const char* name;
        // Runs between the press and beginRecording, the gap in which the conditions checked at
        // the press can stop holding.
        std::function<void()> meanwhile;
        Phase phase;
        QString notice;
        // Counts recorders created, not started, so a microphone that refuses still counts as one.
        int recordersMade;
    };
    // Three kinds of outcome: a hidden capture or a changed pairing leaves the phase at opening
    // without a word; a missing recipient or a locked screen shows a notice before any recorder is
    // made; a refusing microphone shows one after the recorder was made.
    const Case cases[] = {
        {"captureNotShown", [this] { visible = false; }, Phase::opening, {}, 0},
        {"pairingChanged", [this] { hub = makeHub(talkPairing(u"hub-b.example"_s)); }, Phase::opening, {}, 0},
        {"lockedRecipientGone", [this] { sessions.removeAt(1); }, Phase::notice, u"No available destination."_s, 0},
        {"screenLocked", [this] { unlocked = false; }, Phase::notice, u"Unlock to talk"_s, 0},
        {"microphoneRefuses", [this] { recording->refusesStart = true; }, Phase::notice,
         u"Couldn\u2019t start the microphone."_s, 1},
        {"allHold", [] {}, Phase::recording, {}, 1},
    };
    // The second session is the preferred recipient, which is why the row for a vanished recipient
    // removes index 1.
    preferred = sessions[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        // Everything a row may have changed is set back here, as the rows share one controller and
        // one fixture.
        sessions = {talkCard(u"mac"_s, u"t1"_s), talkCard(u"mac"_s, u"t2"_s)};
        hub = makeHub(talkPairing());
        visible = true;
        unlocked = true;
        recording->refusesStart = false;
        recording->calls.clear();
        recordersMade = 0;
        advance(1);
        talk.press(MacTalkInput::primary, false);
        ASSERT_EQ(talk.phase(), Phase::opening);
        c.meanwhile();
        talk.beginRecording();
        EXPECT_EQ(talk.phase(), c.phase);
        EXPECT_EQ(talk.notice(), c.notice);
        EXPECT_EQ(recordersMade, c.recordersMade);
        // The recorder is exposed only while it records; after a failed start nothing may be left
        // to hold on to.
        EXPECT_EQ(talk.recorder() != nullptr, c.phase == Phase::recording);
        if (c.recordersMade && c.phase != Phase::recording) {
            EXPECT_EQ(recording->calls.last(), u"cancel"_s) << "a recorder that did not start is cancelled";
        }
    }
}

TEST_F(MacPushToTalkCaptureTest, aMicrophoneSlowToOpenKeepsTheCaptureOpeningAndNothingWaitsForIt)
{
    struct Case {
        const char* name;
        bool refuses;
        // While the microphone opens: cancelled, or the key let go after a hold.
        bool cancelled;
        bool letGo;
        Phase phase;
        QString notice;
    };
    const Case cases[] = {
        {"opens", false, false, false, Phase::recording, {}},
        {"refusesLate", true, false, false, Phase::notice, u"Couldn\u2019t start the microphone."_s},
        {"cancelledMeanwhile", false, true, false, Phase::idle, {}},
        // The hold ends the capture as soon as it records: nothing was heard.
        {"heldKeyLetGoMeanwhile", false, false, true, Phase::notice, u"That was too short. Nothing was sent."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        advance(1);
        recording->calls.clear();
        recording->refusesStart = c.refuses;
        // Keeps the start unanswered until answerStart, so the test can act while the microphone
        // is still opening.
        recording->holdStart = true;
        recordersMade = 0;
        talk.press(MacTalkInput::primary, false);
        talk.beginRecording();
        EXPECT_EQ(talk.phase(), Phase::opening) << "the sound server has not answered";
        EXPECT_EQ(talk.recorder(), nullptr);
        // The phase is still opening, so it alone cannot stop a second attempt; the start already
        // under way has to be taken into account.
        talk.beginRecording();
        EXPECT_EQ(recordersMade, 1) << "one microphone opens at a time";
        // Long enough for the release to end a hold. After 0.4 s, as in the end-of-speech test
        // below, a release counts as a tap and would leave the capture running.
        advance(0.7);
        if (c.cancelled)
            talk.cancel();
        if (c.letGo)
            talk.release(MacTalkInput::primary);
        // The answer comes after the cancel or the release, so a late success must not bring a
        // cancelled capture back, and a key no longer held must end the recording at once.
        recording->answerStart();
        settle();
        EXPECT_EQ(talk.phase(), c.phase);
        EXPECT_EQ(talk.notice(), c.notice);
        EXPECT_EQ(talk.recorder() != nullptr, c.phase == Phase::recording);
        if (c.phase == Phase::idle || c.phase == Phase::notice) {
            EXPECT_EQ(recording->calls.last(), u"cancel"_s) << "a recorder that does not record is let go";
        }
    }
    recording->holdStart = false;
    recording->refusesStart = false;
}

TEST_F(MacPushToTalkCaptureTest, recordingStartsWithAFreshMeterTheBeatAndTheHeldState)
{
    talk.press(MacTalkInput::primary, false);
    // Made after the press, so the one change it counts is the step from opening to recording.
    QSignalSpy phases(&talk, &MacPushToTalk::phaseChanged);
    talk.beginRecording();
    EXPECT_EQ(talk.phase(), Phase::recording);
    // The order matters: the held state and the handlers are in place before the start, so that
    // the first callbacks already find them.
    EXPECT_EQ(recording->calls, (QStringList{u"setHeld(true)"_s, u"setHandlers"_s, u"start"_s}));
    EXPECT_EQ(talk.elapsed(), 0);
    EXPECT_EQ(phases.count(), 1);
    ASSERT_NE(talk.hold(), nullptr);
    EXPECT_TRUE(talk.hold()->isOn());
    EXPECT_EQ(talk.hold()->every(), 45.0);
    // The report is sent asynchronously, so it has to be waited for, while the phase changes
    // within the call.
    ASSERT_TRUE(waitUntil([&] { return hub->listening().size() == 1; }));
    EXPECT_TRUE(hub->listening()[0].on) << "the hub hears at once that the user talks";

    talk.beginRecording();
    EXPECT_EQ(recordersMade, 1) << "a recording that runs is not opened again";
}

TEST_F(MacPushToTalkCaptureTest, theLevelIsPublishedAtMost24TimesASecond)
{
    startRecording();
    QSignalSpy levels(&talk, &MacPushToTalk::liveLevelChanged);
    // A thousand callbacks in one second, the level sweeping between 0.1 and 0.9.
    runTask([&]() -> QCoro::Task<> {
        for (int i = 0; i < 1000; ++i) {
            // At 24 a second the updates lie about 41.7 ms apart. With a callback every
            // millisecond about 24 fit into the second, and the lower bound of 20 shows that the
            // limit does not starve the meter.
            recording->onLevel(0.5 + 0.4 * std::sin(i / 10.0));
            co_await clock.advance(Sleeper::Seconds(0.001));
        }
    });
    EXPECT_GE(levels.count(), 20);
    EXPECT_LE(levels.count(), 25);

    // Brings the level back to zero and lets a second pass, so that neither the old value nor the
    // rate limit affects the steps below.
    recording->onLevel(0);
    levels.clear();
    advance(1);
    // Traced: 0.5 is published, 0.505 differs by only 0.005 and waits, 0 is published at once, and
    // the second 0 is no change.
    recording->onLevel(0.5);
    recording->onLevel(0.505);
    recording->onLevel(0);
    recording->onLevel(0);
    // 0.05 s is longer than the spacing of 1/24 s, so what holds back the 0.01 after it is the
    // size of the step alone: 0.01 is below 0.012.
    advance(0.05);
    recording->onLevel(0.01);
    ASSERT_EQ(levels.count(), 2) << "a step under 0.012 waits; silence shows at once";
    EXPECT_EQ(levels[0][0].toDouble(), 0.5);
    EXPECT_EQ(levels[1][0].toDouble(), 0.0);
}

TEST_F(MacPushToTalkCaptureTest, thePartialTextIsPublishedOnChange)
{
    startRecording();
    QSignalSpy partials(&talk, &MacPushToTalk::livePartialChanged);
    // The repeated "ship" is no change, so three callbacks give two signals.
    recording->onPartial(u"ship"_s);
    recording->onPartial(u"ship"_s);
    recording->onPartial(u"ship it"_s);
    EXPECT_EQ(partials.count(), 2);
    EXPECT_EQ(talk.livePartial(), u"ship it"_s);
}

TEST_F(MacPushToTalkCaptureTest, theTickerCountsSecondsAndFinishesAtSixtyEvenWhileHeld)
{
    talk.press(MacTalkInput::primary, false);
    talk.beginRecording();
    QSignalSpy seconds(&talk, &MacPushToTalk::elapsedChanged);
    // 59.5 s contain 59 full seconds, each with one signal; the next half second completes the
    // sixtieth, and the recording finishes.
    advance(59.5);
    EXPECT_EQ(talk.elapsed(), 59);
    EXPECT_EQ(seconds.count(), 59);
    EXPECT_EQ(talk.phase(), Phase::recording);
    advance(0.5);
    EXPECT_EQ(talk.phase(), Phase::thinking) << "the key is still down";
    EXPECT_TRUE(recording->calls.contains(u"stop"_s));
    // The press is forgotten together with the recording, although no release has come.
    EXPECT_FALSE(talk.pressState().down.has_value());
}

TEST_F(MacPushToTalkCaptureTest, theEndOfSpeechFinishesOnlyWhileTheKeyIsUp)
{
    talk.press(MacTalkInput::primary, false);
    talk.beginRecording();
    // A release after 0.4 s makes this a tap, which leaves the recording running with the key up.
    advance(0.4);
    recording->onAutoStop();
    EXPECT_EQ(talk.phase(), Phase::recording) << "held";
    talk.release(MacTalkInput::primary);
    EXPECT_EQ(talk.phase(), Phase::recording) << "a tap start";
    // The end of speech heard during the hold was dropped, not saved for later, so it takes a
    // second one to finish the recording.
    recording->onAutoStop();
    EXPECT_EQ(talk.phase(), Phase::thinking);
}

TEST_F(MacPushToTalkCaptureTest, aFinishedRecordingIsCheckedBeforeAnythingGoesOn)
{
    struct Case {
        const char* name;
        double recordedFor;
        // No value means that the recorder gave no clip, as opposed to an empty one; both get the
        // same notice.
        std::optional<QByteArray> clip;
        std::function<void()> meanwhile;
        Phase phase;
        QString notice;
        QString lastRecorderCall;
    };
    const QString unusable = u"Couldn\u2019t use that recording. Try again."_s;
    // The limits are pinned from both sides: 0.29 s is too short and 0.31 s is enough, 4,000,000
    // bytes pass and one byte more does not. The last column shows when a recording is refused:
    // one that is too short or meets a locked screen is cancelled without taking a clip, the other
    // refusals come after "stop".
    const Case cases[] = {
        {"tooShort", 0.29, QByteArray(100, 'w'), [] {}, Phase::notice, u"That was too short. Nothing was sent."_s,
         u"cancel"_s},
        {"justLongEnough", 0.31, QByteArray(100, 'w'), [] {}, Phase::thinking, {}, u"stop"_s},
        {"largestClip", 1, QByteArray(4'000'000, 'w'), [] {}, Phase::thinking, {}, u"stop"_s},
        {"clipTooLarge", 1, QByteArray(4'000'001, 'w'), [] {}, Phase::notice, unusable, u"stop"_s},
        {"emptyClip", 1, QByteArray(), [] {}, Phase::notice, unusable, u"stop"_s},
        {"noClip", 1, std::nullopt, [] {}, Phase::notice, unusable, u"stop"_s},
        {"pairingChanged", 1, QByteArray(100, 'w'), [this] { hub = makeHub(talkPairing(u"hub-b.example"_s)); },
         Phase::notice, u"Pairing changed. Nothing was sent."_s, u"stop"_s},
        {"screenLocked", 1, QByteArray(100, 'w'), [this] { unlocked = false; }, Phase::notice, u"Unlock to talk"_s,
         u"cancel"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        hub = makeHub(talkPairing());
        unlocked = true;
        recording->clip = c.clip;
        recording->calls.clear();
        advance(1);
        talk.press(MacTalkInput::primary, false);
        talk.beginRecording();
        advance(c.recordedFor);
        recording->onLevel(0);
        // Leaves the meter above zero, so that the zero expected below proves a reset.
        recording->onLevel(0.6);
        c.meanwhile();
        talk.release(MacTalkInput::primary);
        // Needed for the rows around 0.3 s, where the release counts as a tap and leaves the
        // recording running. In the rows of 1 s the release has already ended it, and this second
        // finish must change nothing.
        talk.finishRecording();
        EXPECT_EQ(talk.phase(), c.phase);
        EXPECT_EQ(talk.notice(), c.notice);
        EXPECT_EQ(recording->calls.last(), c.lastRecorderCall);
        EXPECT_EQ(talk.recorder(), nullptr);
        EXPECT_EQ(talk.liveLevel(), 0);
        // Only a capture that goes on to thinking may keep work; every refusal has to let go of
        // it.
        EXPECT_EQ(MacPushToTalkTestPeer::holdsWork(talk), c.phase == Phase::thinking);
    }
}

TEST_F(MacPushToTalkCaptureTest, theLockedScreenCancelsARecordingAtItsNextTick)
{
    startRecording();
    unlocked = false;
    // The lock is not noticed by itself: the ticker checks for it each second, so one second is
    // enough. The count of seconds goes back to zero with the cancelled recording.
    advance(1);
    EXPECT_EQ(talk.phase(), Phase::notice);
    EXPECT_EQ(talk.notice(), u"Unlock to talk"_s);
    EXPECT_EQ(recording->calls.last(), u"cancel"_s);
    EXPECT_EQ(talk.elapsed(), 0);
}

TEST_F(MacPushToTalkCaptureTest, aStartedProcessingRefusesALockedScreen)
{
    startRecording();
    advance(0.5);
    tap();
    ASSERT_EQ(talk.phase(), Phase::thinking);
    // The screen locks after thinking has begun but before the started work has run, so that work
    // has to look at the lock again for itself.
    unlocked = false;
    settle();
    EXPECT_EQ(talk.phase(), Phase::notice);
    EXPECT_EQ(talk.notice(), u"Unlock to talk"_s);
}

TEST_F(MacPushToTalkCaptureTest, theBeatSaysListeningEvery45SecondsAndOffWhenTheCycleEnds)
{
    startRecording();
    // Counted from the start of the recording: "on" at 0 s and at 45 s, nothing new by 89.9 s, and
    // the third at 90 s, which the later step to 90.1 s passes.
    advance(45);
    advance(44.9);
    EXPECT_EQ(reports(*hub), (QStringList{u"on"_s, u"on"_s}));
    ASSERT_EQ(talk.phase(), Phase::thinking) << "finished by itself at 60 s";
    advance(0.2);
    settle();
    EXPECT_EQ(reports(*hub), (QStringList{u"on"_s, u"on"_s, u"on"_s}))
        << "the beat goes on while the capture is worked on";

    talk.cancel();
    ASSERT_TRUE(waitUntil([&] { return hub->listening().size() == 4; }));
    EXPECT_FALSE(hub->listening().last().on);
    EXPECT_EQ(hub->listening().last().answered, std::nullopt);
    // Two full beat intervals without another report show that the beat has stopped and is not
    // merely late.
    advance(90);
    EXPECT_EQ(hub->listening().size(), 4);
}

TEST_F(MacPushToTalkCaptureTest, capturesOfOnePairingShareTheirBeatAndANewPairingWaitsForTheOld)
{
    startRecording();
    // Kept only to compare identities: whether a later capture has this same beat or another one.
    TalkHold* first = talk.hold();
    talk.cancel();
    advance(1);
    startRecording();
    EXPECT_EQ(talk.hold(), first) << "the same pairing keeps its beat";
    const std::shared_ptr<FakeTalkHub> old = hub;
    // Three reports by now: "on" from the first capture, "off" from its cancel and "on" from the
    // second.
    ASSERT_TRUE(waitUntil([&] { return old->listening().size() == 3; }));

    // Makes the hub keep its answer back, so the "off" of the next cancel stays open while the new
    // pairing starts up.
    old->hold();
    talk.cancel();  // its "off" now waits for the hub
    settle();
    ASSERT_EQ(old->waiting(), 1);
    hub = makeHub(talkPairing(u"hub-a.example"_s, u"token-b"_s));
    advance(1);
    startRecording();
    EXPECT_NE(talk.hold(), first);
    advance(1);
    EXPECT_TRUE(hub->listening().isEmpty()) << "the new beat waits for the old beat's last report";
    // Once the old "off" is answered, the new beat may send its first "on". The old hub's list
    // stays complete and in order, with nothing of the new pairing in it.
    old->release();
    ASSERT_TRUE(waitUntil([&] { return hub->listening().size() == 1; }));
    EXPECT_EQ(reports(*old), (QStringList{u"on"_s, u"off"_s, u"on"_s, u"off"_s}));
}

TEST_F(MacPushToTalkCaptureTest, aLostListeningOffIsTriedOnceMore)
{
    // Builds a hub failure with the given HTTP status, to be handed out for a later report.
    const auto refusal = [](int status) { return std::make_exception_ptr(HubError::http(status, u"no"_s)); };
    struct Case {
        const char* name;
        std::vector<std::exception_ptr> failures;
        // Counts attempts at the "off" report, the first one included, so 2 means one retry.
        int offReports;
        bool unconfirmed;
    };
    // A 503 leads to one retry and a 400 to none. If the retry fails with 502 as well, the "off"
    // is listed as unconfirmed; a 400 on the retry settles the matter, so that row is not listed.
    // No row goes past two attempts.
    const Case cases[] = {
        {"delivered", {}, 1, false},
        {"retryDelivered", {refusal(503)}, 2, false},
        {"retryLostToo", {refusal(503), refusal(502)}, 2, true},
        {"retryRefused", {refusal(503), refusal(400)}, 2, false},
        {"refusedForGood", {refusal(400)}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a host of its own, made from its name in lower case, so that it does not
        // share the beat of the row before.
        hub = makeHub(talkPairing(u"hub-"_s + QString::fromLatin1(c.name).toLower() + u".example"_s));
        unconfirmed.clear();
        advance(1);
        startRecording();
        // The "on" must be through before the failures are queued, or it would use up the first of
        // them.
        ASSERT_TRUE(waitUntil([&] { return hub->listening().size() == 1; }));
        for (const std::exception_ptr& failure : c.failures)
            hub->failNext(failure);
        talk.cancel();
        settle();
        settle();
        // One "on" plus the expected "off" attempts; the rounds of settle after it give a surplus
        // attempt the chance to show up.
        ASSERT_TRUE(waitUntil([&] { return hub->listening().size() == 1 + c.offReports; }));
        settle();
        settle();
        EXPECT_EQ(reports(*hub).count(u"off"_s), c.offReports);
        EXPECT_EQ(unconfirmed, c.unconfirmed ? QList<Pairing>{hub->pairing()} : QList<Pairing>());
    }
}

TEST_F(MacPushToTalkCaptureTest, nothingOfAChangedPairingIsReported)
{
    startRecording();
    ASSERT_TRUE(waitUntil([&] { return hub->listening().size() == 1; }));
    const std::shared_ptr<FakeTalkHub> old = hub;
    hub = makeHub(talkPairing(u"hub-b.example"_s));
    // Reaches the time of the second beat, which must notice the changed pairing and send nothing.
    advance(45);
    tap();
    EXPECT_EQ(talk.notice(), u"Pairing changed. Nothing was sent."_s);
    settle();
    EXPECT_EQ(reports(*old), QStringList{u"on"_s}) << "no beat and no off went to the old pairing";
    EXPECT_TRUE(hub->listening().isEmpty());
}

TEST_F(MacPushToTalkCaptureTest, cancelInEveryPhaseEndsIdleWithNothingSent)
{
    struct Case {
        const char* name;
        // Brings the controller into the row's phase, partly by the normal calls and, for the
        // choice and the notice, directly through the test peer.
        std::function<void()> enter;
        Phase phase;
    };
    const Case cases[] = {
        {"permission",
         [this] {
             mic = TalkRecorder::Mic::undetermined;
             talk.press(MacTalkInput::primary, false);
             talk.requestMicrophoneIfNeeded();
         },
         Phase::permission},
        {"opening", [this] { talk.press(MacTalkInput::primary, false); }, Phase::opening},
        {"recording", [this] { startRecording(); }, Phase::recording},
        {"thinking",
         [this] {
             startRecording();
             advance(0.5);
             tap();
         },
         Phase::thinking},
        {"choose", [this] { MacPushToTalkTestPeer::review(talk, u"Ship it"_s, sessions[0]); }, Phase::choose},
        {"notice", [this] { MacPushToTalkTestPeer::showNotice(talk, u"Skipped"_s); }, Phase::notice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        mic = TalkRecorder::Mic::granted;
        // Keeps the permission request unanswered, so that the first row stays in the permission
        // phase until it is cancelled.
        permissionPending = true;
        recording->calls.clear();
        advance(1);
        c.enter();
        ASSERT_EQ(talk.phase(), c.phase);
        // The thinking row has taken its clip before the cancel. Comparing with this value makes
        // only a "stop" that comes after the cancel fail.
        const bool recorded = recording->calls.contains(u"stop"_s);

        talk.cancel();
        EXPECT_EQ(talk.phase(), Phase::idle);
        EXPECT_EQ(talk.notice(), QString());
        EXPECT_EQ(talk.recorder(), nullptr);
        EXPECT_EQ(talk.draft(), QString());
        EXPECT_EQ(talk.lockedRecipient(), std::nullopt);
        EXPECT_EQ(talk.currentHub(), nullptr);
        EXPECT_EQ(recording->calls.contains(u"stop"_s), recorded) << "no clip is taken after a cancel";

        // Now the late answer to the permission request can arrive; it must not reopen a cycle
        // that has been cancelled.
        permissionPending = false;
        advance(1);
        EXPECT_EQ(talk.phase(), Phase::idle) << "no late step of the cycle changes anything";
        EXPECT_EQ(talk.notice(), QString());
        // The rows share one hub, and those before the first recording have sent it nothing, so an
        // empty list is fine; otherwise the last word must be "off".
        if (!hub->listening().isEmpty()) {
            EXPECT_FALSE(hub->listening().last().on) << "the hub hears that listening stopped";
        }
    }
}

TEST_F(MacPushToTalkCaptureTest, aControllerGoneMidCycleIsNeverTouchedAgain)
{
    struct Case {
        const char* name;
        std::function<void(MacPushToTalk&)> enter;
        Phase phase;
    };
    const Case cases[] = {
        {"permission",
         [this](MacPushToTalk& other) {
             mic = TalkRecorder::Mic::undetermined;
             permissionPending = true;
             other.press(MacTalkInput::primary, false);
             other.requestMicrophoneIfNeeded();
             settle();  // the request is out
         },
         Phase::permission},
        {"recording",
         [this](MacPushToTalk& other) {
             other.press(MacTalkInput::primary, false);
             // A release after 0.1 s is a tap, so the capture goes on with the key up and no press
             // is open when the controller goes.
             advance(0.1);
             other.release(MacTalkInput::primary);
             hub->hold();  // its first listening report stays out
             other.beginRecording();
             settle();  // the ticker waits for its first second
         },
         Phase::recording},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recording->calls.clear();
        // The controller under test is a separate one that can be destroyed at will, but it works
        // with the fixture's clock, hooks and hub.
        auto other = std::make_unique<MacPushToTalk>(defaults, clock, clock);
        other->install(fakeHooks());
        other->attach([this] { return hub; }, [] {});
        c.enter(*other);
        ASSERT_EQ(other->phase(), c.phase);

        other.reset();
        // One "cancel" if a microphone was open, none if the cycle had only got as far as asking
        // for permission.
        EXPECT_EQ(recording->calls.count(u"cancel"_s), c.phase == Phase::recording ? 1 : 0)
            << "the microphone closes with its controller";
        // Everything left hanging is released after the controller is gone: the permission answer,
        // the hub's reply and the ticker. 61 s goes past the 60 s at which a live recording would
        // take its clip, so a step that still ran would show as "stop".
        permissionPending = false;
        hub->release();
        advance(61);  // past every second of the ticker, the beat and the permission answer
        EXPECT_FALSE(recording->calls.contains(u"stop"_s)) << "no clip is taken afterwards";
        // Set back for the next row, which needs the microphone granted to get as far as
        // recording.
        mic = TalkRecorder::Mic::granted;
    }
}

}  // namespace
