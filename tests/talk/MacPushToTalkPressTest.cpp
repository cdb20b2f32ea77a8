/*
 * Checks how presses and releases of the talk inputs move the controller between phases, using a
 * hand-driven clock and a recorder that logs its calls. A press leads to the opening phase,
 * beginRecording() turns that into a recording, and a release either leaves it running or finishes
 * it, depending on how long the press lasted. A test peer puts the controller into states that
 * would take a whole delivery to reach and reads its private flags. Since time matters to nearly
 * every rule here, tests advance the clock between gestures so that one press does not suppress
 * the next.
 */
#include "talk/MacPushToTalk.h"

#include "support/MacPushToTalkTestPeer.h"
#include "talk/TalkControllerFixture.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Phase = MacPushToTalk::Phase;
using Input = MacTalkInput;

// One step of a gesture, at seconds since the gesture began.
struct Step {
    enum Action { press, release };
    double at;
    Action action;
    Input input = Input::primary;
};

// Adds timed gestures to the shared controller fixture.
class MacPushToTalkPressTest : public TalkControllerFixture {
protected:
    // Plays the gesture from idle, a second after the last press. With `opensMicrophone`, the
    // talk view opens the microphone whenever the phase is opening after a step.
    void play(const std::vector<Step>& steps, bool opensMicrophone)
    {
        talk.cancel();
        // Cleared after the cancel, so calls made while ending the previous gesture are not
        // counted as part of this one.
        recording->calls.clear();
        advance(1);
        double now = 0;
        for (const Step& step : steps) {
            // Steps carry absolute times but the clock takes differences: steps at 0, 0.2 and 0.6
            // advance it by 0, 0.2 and 0.4.
            advance(step.at - now);
            now = step.at;
            if (step.action == Step::press)
                talk.press(step.input, false);
            else
                talk.release(step.input);
            if (opensMicrophone)
                talk.beginRecording();
        }
    }
};

// The cases bracket two limits. A press held 0.54 seconds is still a tap and keeps recording,
// while one held 0.6 seconds finishes on release. A second press 0.1 seconds after a release is
// ignored, while one 0.4 seconds after it stops the recording. A release also has to come from the
// input that was pressed.
TEST_F(MacPushToTalkPressTest, pressesAndReleasesTellATapFromAHold)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Phase phase;
        QString notice;
        bool stopped;  // the recorder handed its clip on
    };
    const Case cases[] = {
        {"tapStartsAndKeepsRecording", {{0, Step::press}, {0.2, Step::release}}, Phase::recording, {}, false},
        {"tapThenStopTap",
         {{0, Step::press}, {0.2, Step::release}, {0.6, Step::press}, {0.65, Step::release}},
         Phase::thinking,
         {},
         true},
        {"pressWithinTheRepressIntervalIgnored",
         {{0, Step::press}, {0.1, Step::release}, {0.2, Step::press}, {0.25, Step::release}},
         Phase::recording,
         {},
         false},
        {"holdPastTheThresholdFinishes", {{0, Step::press}, {0.6, Step::release}}, Phase::thinking, {}, true},
        {"holdJustUnderTheThreshold", {{0, Step::press}, {0.54, Step::release}}, Phase::recording, {}, false},
        {"releaseOfAnotherInputKeepsRecording",
         {{0, Step::press, Input::shortcut}, {0.6, Step::release, Input::primary}},
         Phase::recording,
         {},
         false},
        {"releaseOfTheShortcut",
         {{0, Step::press, Input::shortcut}, {0.6, Step::release, Input::shortcut}},
         Phase::thinking,
         {},
         true},
        {"stopKeyTapEndsARecording",
         {{0, Step::press}, {0.1, Step::release}, {1.0, Step::press, Input::stop}, {1.05, Step::release, Input::stop}},
         Phase::thinking,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(c.steps, true);
        EXPECT_EQ(talk.phase(), c.phase);
        EXPECT_EQ(talk.notice(), c.notice);
        // Tells a clip handed on from a recording that was merely cancelled or is still running.
        EXPECT_EQ(recording->calls.contains(u"stop"_s), c.stopped);
    }
}

// With the microphone not yet open, the finishing release has nothing to stop. The controller
// remembers it and acts on it once beginRecording() runs; the clip then has no length, so it ends
// as too short.
TEST_F(MacPushToTalkPressTest, aReleaseWhileTheMicrophoneOpensFinishesAsSoonAsItRecords)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"heldPastTheThreshold", {{0, Step::press}, {0.6, Step::release}}},
        {"stopTap", {{0, Step::press}, {0.1, Step::release}, {0.4, Step::press}, {0.45, Step::release}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(c.steps, false);
        ASSERT_EQ(talk.phase(), Phase::opening);
        // This flag carries the early release over to beginRecording(), and must be gone
        // afterwards or it would end the next recording too.
        EXPECT_TRUE(MacPushToTalkTestPeer::pressuredHold(talk));
        talk.beginRecording();
        EXPECT_EQ(talk.phase(), Phase::notice);
        EXPECT_EQ(talk.notice(), u"That was too short. Nothing was sent."_s);
        // The order matters: the recorder is told the button is already up before it starts, and
        // it ends by cancel with no stop, so no clip is handed on.
        EXPECT_EQ(recording->calls, (QStringList{u"setHeld(false)"_s, u"setHandlers"_s, u"start"_s, u"cancel"_s}));
        EXPECT_FALSE(MacPushToTalkTestPeer::pressuredHold(talk));
    }
}

TEST_F(MacPushToTalkPressTest, aStartingPressIsRefusedSilentlyWhenTalkCannotStart)
{
    struct Case {
        const char* name;
        // Receives the clock's uptime, so that a delivery can be placed relative to the press.
        std::function<void(double start)> arrange;
        double pressAt;  // seconds after the start
        bool accepted;
    };
    // A press 0.5 seconds after a delivery is refused and one a full second after is accepted. A
    // delivery stamped 100 seconds ahead gives a negative age, which must not count as recent, or
    // talk would stay blocked until the clock caught up.
    const Case cases[] = {
        {"halfASecondAfterADelivery", [&](double start) { MacPushToTalkTestPeer::voiceSentAt(talk, start); }, 0.5,
         false},
        {"aSecondAfterADelivery", [&](double start) { MacPushToTalkTestPeer::voiceSentAt(talk, start); }, 1.0, true},
        {"deliveryInTheFuture", [&](double start) { MacPushToTalkTestPeer::voiceSentAt(talk, start + 100); }, 0, true},
        {"cannotStart", [&](double) { canStart = false; }, 0, false},
        {"whileThinking", [&](double) { MacPushToTalkTestPeer::enter(talk, Phase::thinking); }, 0, false},
        {"whileSending", [&](double) { MacPushToTalkTestPeer::enter(talk, Phase::sending); }, 0, false},
        {"whileAskingTheMicrophone", [&](double) { MacPushToTalkTestPeer::enter(talk, Phase::permission); }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        canStart = true;
        advance(1);
        c.arrange(clock.uptime());
        // Read after arranging, since a refused press must leave even a forced phase such as
        // thinking as it was.
        const Phase before = talk.phase();
        advance(c.pressAt);
        talk.press(Input::primary, false);
        EXPECT_EQ(talk.phase(), c.accepted ? Phase::opening : before);
        EXPECT_EQ(talk.pressState().down.has_value(), c.accepted);
        EXPECT_EQ(talk.notice(), QString()) << "refused without a message";
    }
}

// Meets the obstacles in turn, repairing each before the next press: no hub, an unreachable hub,
// no usable session. Only then does the press open, and the recipient it locks can be examined.
TEST_F(MacPushToTalkPressTest, aStartNeedsAHubAndADestinationAndAimsAtThePreferredRecipient)
{
    // Both conditions fail at once, which shows that the pairing message takes precedence over the
    // unreachable one.
    hub = nullptr;
    hubReachable = false;
    talk.press(Input::primary, false);
    EXPECT_EQ(talk.phase(), Phase::notice);
    EXPECT_EQ(talk.notice(), u"Pair this Mac to talk."_s) << "an unpaired hub is reached by nobody";

    hub = makeHub(talkPairing());
    advance(1);
    talk.press(Input::primary, false);
    EXPECT_EQ(talk.phase(), Phase::notice);
    EXPECT_EQ(talk.notice(), u"Hub unavailable"_s) << "the sessions it listed last are not asked";
    // Neither refusal got as far as creating a recorder.
    EXPECT_EQ(recordersMade, 0);
    hubReachable = true;

    // One session is offline and the other has no route; either is enough to rule a session out.
    sessions[0].online = false;
    sessions[1].route.reset();
    advance(1);
    talk.press(Input::primary, false);
    EXPECT_EQ(talk.notice(), u"No available destination."_s);

    sessions = {talkCard(u"mac"_s, u"t1"_s), talkCard(u"mac"_s, u"t2"_s)};
    // Same thread as sessions[1] but with an outdated label. The lock must hold the listed card,
    // so the preferred one is matched by what it refers to and not by full equality.
    SessionCard older = sessions[1];
    older.label = u"older"_s;
    preferred = older;
    // Names a thread that is not among the sessions; it is still passed on as the capture's hint.
    contextHint = ThreadRef{u"mac"_s, u"t9"_s};
    advance(1);
    talk.press(Input::primary, false);
    EXPECT_EQ(talk.phase(), Phase::opening);
    EXPECT_EQ(talk.notice(), QString()) << "the earlier notice is cleared";
    EXPECT_EQ(talk.lockedRecipient(), sessions[1]) << "the eligible card as it is now";
    EXPECT_EQ(MacPushToTalkTestPeer::captureHint(talk), contextHint);

    talk.cancel();
    // A preferred card missing from the list does not block the start; the capture simply has no
    // locked recipient.
    preferred = talkCard(u"mac"_s, u"gone"_s);
    advance(1);
    talk.press(Input::primary, false);
    EXPECT_EQ(talk.phase(), Phase::opening);
    EXPECT_EQ(talk.lockedRecipient(), std::nullopt) << "the hub routes it";
}

// During review a press continues the draft only if there is text to add to, the input is not the
// stop key, and neither an unresolved delivery nor a held card answer awaits a decision. Otherwise
// the review stays as it was and the press is not recorded as down.
TEST_F(MacPushToTalkPressTest, inReviewAPressAddsMoreUnlessSomethingIsHeldBack)
{
    const Suggestion held = heldAnswerSuggestion();
    struct Case {
        const char* name;
        Input input;
        QString draft;
        std::optional<Suggestion> suggestion;
        bool unresolved;
        bool addsMore;
    };
    const Case cases[] = {
        {"primary", Input::primary, u"  Ship it \n"_s, Suggestion(), false, true},
        {"shortcut", Input::shortcut, u"Ship it"_s, std::nullopt, false, true},
        {"stopKey", Input::stop, u"Ship it"_s, Suggestion(), false, false},
        {"unresolvedDelivery", Input::primary, u"Ship it"_s, Suggestion(), true, false},
        {"heldCardAnswer", Input::primary, u"Ship it"_s, held, false, false},
        {"blankDraft", Input::primary, u" \n\t "_s, Suggestion(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        advance(1);
        MacPushToTalkTestPeer::review(talk, c.draft, sessions[1], c.suggestion);
        if (c.unresolved)
            MacPushToTalkTestPeer::markUnresolved(talk);
        talk.press(c.input, false);
        EXPECT_EQ(talk.phase(), c.addsMore ? Phase::opening : Phase::choose);
        EXPECT_EQ(talk.isContinuing(), c.addsMore);
        EXPECT_EQ(talk.pressState().down.has_value(), c.addsMore);
        if (!c.addsMore)
            continue;
        // The draft is trimmed before it becomes the prefix: "  Ship it \n" gives "Ship it".
        EXPECT_EQ(MacPushToTalkTestPeer::continuationPrefix(talk), u"Ship it"_s);
        EXPECT_EQ(talk.lockedRecipient(), sessions[1]) << "aimed at the chosen recipient";
        // The hint follows the recipient chosen in the review, here thread t2.
        EXPECT_EQ(MacPushToTalkTestPeer::captureHint(talk), (ThreadRef{u"mac"_s, u"t2"_s}));
        EXPECT_TRUE(MacPushToTalkTestPeer::buttonHeld(talk));
        EXPECT_FALSE(talk.countdownPaused());
    }
}

// Contrasts a press during review with continueRecording(), which opens the microphone without a
// button being down, so no release is expected to end it.
TEST_F(MacPushToTalkPressTest, addMoreFromTheReviewCardRecordsHandsFree)
{
    MacPushToTalkTestPeer::review(talk, u"Ship it"_s, std::nullopt);
    talk.press(Input::primary, false);
    ASSERT_EQ(talk.phase(), Phase::opening);
    talk.cancel();

    advance(1);
    MacPushToTalkTestPeer::review(talk, u"Ship it"_s, std::nullopt);
    talk.continueRecording(Input::primary, false, false);
    EXPECT_EQ(talk.phase(), Phase::opening);
    // With no press down, a later release has nothing to match.
    EXPECT_FALSE(talk.pressState().down.has_value());
    EXPECT_FALSE(MacPushToTalkTestPeer::buttonHeld(talk));
    EXPECT_EQ(talk.lockedRecipient(), std::nullopt);
    EXPECT_EQ(MacPushToTalkTestPeer::captureHint(talk), std::nullopt);

    talk.cancel();
    MacPushToTalkTestPeer::review(talk, u"Ship it"_s, std::nullopt);
    // A locked session refuses to continue but keeps the review open, so the draft can still be
    // dealt with.
    unlocked = false;
    talk.continueRecording(Input::primary, false, false);
    EXPECT_EQ(talk.phase(), Phase::choose);
    EXPECT_EQ(talk.notice(), u"Unlock to talk"_s);
}

TEST_F(MacPushToTalkPressTest, thePressesHeldStateReachesTheRecorder)
{
    startRecording();
    recording->calls.clear();
    // Enough time for the next press not to be ignored as a repeat.
    advance(0.5);
    talk.press(Input::primary, false);
    EXPECT_TRUE(recording->held);
    // This input does not match the pressed one, so the press stays down, yet the recorder is
    // still told that nothing is held.
    talk.release(Input::shortcut);
    EXPECT_FALSE(recording->held) << "every release, matching or not";
    EXPECT_TRUE(talk.pressState().down.has_value());
    EXPECT_EQ(recording->calls, (QStringList{u"setHeld(true)"_s, u"setHeld(false)"_s}));
}

// The events go to an object unrelated to the controller, so it can notice them only by watching
// the whole application.
TEST_F(MacPushToTalkPressTest, theMouseUpAnywhereInTheApplicationReleasesAPressOfTheTalkKey)
{
    QObject window;
    const auto mouse = [&window](QEvent::Type type, Qt::MouseButton button) {
        QMouseEvent event(type, QPointF(4, 4), QPointF(4, 4), button, button, Qt::NoModifier);
        // Delivered synchronously, so the phase can be checked right after the call.
        QCoreApplication::sendEvent(&window, &event);
    };
    // Passing true makes the controller watch for the mouse release itself; the other tests pass
    // false and call release() directly.
    talk.press(Input::primary, true);
    talk.beginRecording();
    ASSERT_TRUE(MacPushToTalkTestPeer::monitorsRelease(talk));
    // Past the hold threshold, so the release finishes the recording instead of counting as a tap.
    advance(0.7);
    mouse(QEvent::MouseButtonRelease, Qt::RightButton);
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(talk.phase(), Phase::recording) << "only the left button's release counts";

    mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(talk.phase(), Phase::thinking);
    // Watching ends with the release, so later clicks elsewhere are not taken for another one.
    EXPECT_FALSE(MacPushToTalkTestPeer::monitorsRelease(talk));
    ASSERT_TRUE(talk.pressState().lastRelease.has_value());
    EXPECT_EQ(talk.pressState().lastRelease->input, Input::primary);
}

}  // namespace
