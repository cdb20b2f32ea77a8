/*
 * Checks the talk controller's state rules apart from sending: who can receive, what each phase
 * permits, which notices stay, and how a start passes the lock, the pairing and the microphone. A
 * press moves an idle controller to opening, to permission or straight to a notice, and cancel
 * brings it back to idle. Hub, lock and microphone come from fixture variables that the controller
 * reads through its hooks, so changing one in the middle of a cycle acts on the next step. Table
 * tests cancel and advance the clock between cases, since a press too soon after another is
 * refused.
 */
#include "talk/MacPushToTalk.h"

#include "support/HookChange.h"
#include "support/MacPushToTalkTestPeer.h"
#include "talk/MacHotKey.h"
#include "talk/TalkControllerFixture.h"
#include "talk/TalkHold.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Phase = MacPushToTalk::Phase;

class MacPushToTalkTest : public TalkControllerFixture {};

TEST_F(MacPushToTalkTest, eligibleRecipientsKeepRoutedReachableCleanCardsInOrder)
{
    struct Case {
        const char* name;
        SessionCard card;
        bool eligible;
    };
    // The route must be present but may be empty, and only a known offline state excludes a card:
    // unknown counts as reachable. Origin and thread must be non-empty and free of control and
    // format characters, such as U+0001, a tab or the zero-width space U+200B.
    const Case cases[] = {
        {"routedOnline", talkCard(u"mac"_s, u"t1"_s, u"r"_s, true), true},
        {"emptyRouteCounts", talkCard(u"mac"_s, u"t2"_s, u""_s, true), true},
        {"onlineUnknown", talkCard(u"mac"_s, u"t3"_s, u"r"_s, std::nullopt), true},
        {"noRoute", talkCard(u"mac"_s, u"t4"_s, std::nullopt, true), false},
        {"offline", talkCard(u"mac"_s, u"t5"_s, u"r"_s, false), false},
        {"emptyOrigin", talkCard(u""_s, u"t6"_s, u"r"_s, true), false},
        {"emptyThread", talkCard(u"mac"_s, u""_s, u"r"_s, true), false},
        {"controlInOrigin", talkCard(u"ma\u0001c"_s, u"t7"_s, u"r"_s, true), false},
        {"tabInThread", talkCard(u"mac"_s, u"t\t8"_s, u"r"_s, true), false},
        {"formatInThread", talkCard(u"mac"_s, u"t\u200B9"_s, u"r"_s, true), false},
    };
    // Built in table order, here t1, t2, t3, so comparing whole lists also checks that the order
    // is kept.
    QList<SessionCard> expected;
    sessions.clear();
    for (const Case& c : cases) {
        sessions.append(c.card);
        if (c.eligible)
            expected.append(c.card);
    }
    EXPECT_EQ(talk.eligibleRecipients(), expected);
}

TEST_F(MacPushToTalkTest, theMatchingRecipientIsTheEligibleCardAsItIsNow)
{
    // Same origin and thread with another label: the match goes by identity and returns the
    // current card, not the copy passed in.
    SessionCard older = sessions[1];
    older.label = u"an older label"_s;
    EXPECT_EQ(talk.matchingEligibleRecipient(older), sessions[1]);

    // Stored as e plus U+0301 and looked up as U+00E9, which display the same.
    SessionCard composed = talkCard(u"mac"_s, u"e\u0301"_s);
    sessions.append(composed);
    EXPECT_EQ(talk.matchingEligibleRecipient(talkCard(u"mac"_s, u"\u00E9"_s)), std::nullopt)
        << "identifiers compare exactly, not by canonical equivalence";
    // Eligibility is judged anew on each lookup, so a recipient that matched a moment ago is gone
    // once it is offline.
    sessions[1].online = false;
    EXPECT_EQ(talk.matchingEligibleRecipient(older), std::nullopt);
}

TEST_F(MacPushToTalkTest, phasePredicatesFollowThePhaseOrder)
{
    struct Case {
        Phase phase;
        bool micFlow;
        bool isProtected;
    };
    // The microphone flow runs from permission to thinking. Protection covers the same phases and
    // also choose and sending, where a draft could still be lost.
    const Case cases[] = {
        {Phase::idle, false, false},     {Phase::permission, true, true}, {Phase::opening, true, true},
        {Phase::recording, true, true},  {Phase::thinking, true, true},   {Phase::choose, false, true},
        {Phase::sending, false, true},   {Phase::notice, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase));
        MacPushToTalkTestPeer::enter(talk, c.phase);
        EXPECT_EQ(talk.isMicFlowActive(), c.micFlow);
        EXPECT_EQ(talk.isTalkProtected(), c.isProtected);
    }
}

TEST_F(MacPushToTalkTest, onlyOrdinaryNoticesInPhaseNoticeCanBeDismissed)
{
    struct Case {
        const char* name;
        Phase phase;
        QString notice;
        bool dismissible;
    };
    // Two notices stay because the user has to act on them first. They are recognised by their
    // text, so rewording one in the controller also affects whether it can be dismissed. An empty
    // notice is ordinary.
    const Case cases[] = {
        {"ordinaryNotice", Phase::notice, u"Nothing heard."_s, true},
        {"emptyNotice", Phase::notice, QString(), true},
        {"unlockStays", Phase::notice, u"Unlock to talk"_s, false},
        {"microphoneStays", Phase::notice,
         u"Allow Corvane in System Settings \u2192 Privacy & Security \u2192 Microphone."_s, false},
        {"otherPhase", Phase::choose, u"Nothing heard."_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The static rule and the controller's own answer must agree for the same phase and
        // notice.
        EXPECT_EQ(MacPushToTalk::noticeIsDismissible(c.phase, c.notice), c.dismissible);
        talk.setNotice(c.notice);
        MacPushToTalkTestPeer::enter(talk, c.phase);
        EXPECT_EQ(talk.canDismissNotice(), c.dismissible);
    }
}

TEST_F(MacPushToTalkTest, theDraftNeedsThePanelAndMayBeResentOnlyAsTheStateSays)
{
    const Suggestion held = heldAnswerSuggestion();
    struct Case {
        const char* name;
        bool fromShortcut;
        bool panelIsKey;
        bool counting;
        bool unresolved;
        std::optional<Suggestion> suggestion;
        bool cardIsOpen;
        bool needsPanel;
        bool canResend;
    };
    // The panel is needed only when the draft came from the shortcut, the panel is not key and no
    // countdown runs; each of the next three rows breaks one of these conditions. A resend needs
    // an unresolved delivery, and for a held answer the card must be open as well.
    const Case cases[] = {
        {"shortcutDraftWithoutPanel", true, false, false, false, Suggestion(), false, true, false},
        {"panelIsKey", true, true, false, false, Suggestion(), false, false, false},
        {"countdownRuns", true, false, true, false, Suggestion(), false, false, false},
        {"startedByTheButton", false, false, false, false, Suggestion(), false, false, false},
        {"unresolvedDraft", false, true, false, true, Suggestion(), false, false, true},
        {"unresolvedWithoutSuggestion", false, true, false, true, std::nullopt, false, false, true},
        {"unresolvedHeldAnswerCardClosed", false, true, false, true, held, false, false, false},
        {"unresolvedHeldAnswerCardOpen", false, true, false, true, held, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        MacPushToTalkTestPeer::review(talk, u"Ship it"_s, sessions[0], c.suggestion);
        // Entering the phase again after the review sets where the talk started, which review() is
        // not told.
        MacPushToTalkTestPeer::enter(talk, Phase::choose, c.fromShortcut);
        talk.setPanelIsKey(c.panelIsKey);
        if (c.counting)
            MacPushToTalkTestPeer::startCountdown(talk);
        if (c.unresolved)
            MacPushToTalkTestPeer::markUnresolved(talk, c.cardIsOpen);
        EXPECT_EQ(talk.choiceNeedsPanel(), c.needsPanel);
        EXPECT_EQ(talk.canResend(), c.canResend);
    }
}

TEST_F(MacPushToTalkTest, cancelTwiceMovesTheGenerationTwiceAndAnnouncesOnlyChanges)
{
    talk.setNotice(u"Nothing heard."_s);
    QSignalSpy notices(&talk, &MacPushToTalk::noticeChanged);
    QSignalSpy phases(&talk, &MacPushToTalk::phaseChanged);
    QSignalSpy changes(&talk, &MacPushToTalk::changed);
    // The second cancel changes nothing visible, yet the generation still moves, so it can't be
    // used as a sign that something changed.
    const qint64 before = MacPushToTalkTestPeer::generation(talk);

    talk.cancel();
    talk.cancel();
    EXPECT_EQ(talk.notice(), QString());
    EXPECT_EQ(talk.phase(), Phase::idle);
    EXPECT_EQ(MacPushToTalkTestPeer::generation(talk), before + 2);
    // Only the first cancel clears the notice; the second finds it empty and announces nothing.
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(phases.count(), 0);  // already idle
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(MacPushToTalkTest, theCurrentHubIsTheClientsOnlyWithinACycleOfItsPairing)
{
    EXPECT_EQ(talk.currentHub(), nullptr) << "outside a talk cycle";
    talk.press(MacTalkInput::primary, false);
    ASSERT_EQ(talk.phase(), Phase::opening);
    EXPECT_EQ(talk.currentHub(), hub);

    struct Case {
        const char* name;
        Pairing pairing;
        bool current;
    };
    // The first row is a new hub object with an equal pairing and is accepted, so the pairing is
    // compared by value. Another address or another token alone is enough to refuse the hub.
    const Case cases[] = {
        {"samePairingNewConnection", talkPairing(), true},
        {"otherAddress", talkPairing(u"hub-b.example"_s), false},
        {"otherToken", talkPairing(u"hub-a.example"_s, u"token-b"_s), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced while the cycle runs; no new press follows, so the pairing remembered at the
        // start stays the one compared.
        hub = makeHub(c.pairing);
        EXPECT_EQ(talk.currentHub() == hub, c.current);
    }
    hub = nullptr;
    EXPECT_EQ(talk.currentHub(), nullptr) << "unpaired";
}

TEST_F(MacPushToTalkTest, beforeAttachAPressAsksToPair)
{
    MacPushToTalk detached(defaults, clock, clock);
    // The hooks are in place, so the missing attach, and with it the missing hub, is the only
    // reason for the refusal.
    detached.install(fakeHooks());
    detached.press(MacTalkInput::primary, false);
    EXPECT_EQ(detached.phase(), Phase::notice);
    EXPECT_EQ(detached.notice(), u"Pair this Mac to talk."_s);
    EXPECT_EQ(recordersMade, 0);
}

TEST_F(MacPushToTalkTest, theLockedScreenRefusesAndKeepsWhatIsUnderReview)
{
    struct Case {
        const char* name;
        // Brings the controller into the state in which the locked press finds it.
        std::function<void()> enter;
        Phase refused;  // the phase that shows "Unlock to talk"
        Phase unlocked;
        // True for the recording row alone: in the others no recorder was running that could be
        // cancelled.
        bool recorderCancelled;
    };
    const Case cases[] = {
        {"idle", [] {}, Phase::notice, Phase::idle, false},
        {"otherNotice", [this] { MacPushToTalkTestPeer::showNotice(talk, u"Skipped"_s); }, Phase::notice, Phase::idle,
         false},
        {"permission",
         [this] {
             mic = TalkRecorder::Mic::undetermined;
             talk.press(MacTalkInput::primary, false);
         },
         Phase::notice, Phase::idle, false},
        {"opening", [this] { talk.press(MacTalkInput::primary, false); }, Phase::notice, Phase::idle, false},
        {"recording", [this] { startRecording(); }, Phase::notice, Phase::idle, true},
        {"draftUnderReview", [this] { MacPushToTalkTestPeer::review(talk, u"Ship it"_s, sessions[0]); }, Phase::choose,
         Phase::choose, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        // Cancelling the previous case may itself log a cancel, so the list is cleared after it.
        recording->calls.clear();
        mic = TalkRecorder::Mic::granted;
        unlocked = true;
        advance(1);  // past the re-press interval
        c.enter();
        const QString draft = talk.draft();

        unlocked = false;
        // Without this second the press could be turned down for following the last one too
        // closely, and the lock would not be tested.
        advance(1);
        talk.press(MacTalkInput::primary, false);
        // A draft stays in choose and shows the unlock text there; every other state gives way to
        // the notice phase.
        EXPECT_EQ(talk.phase(), c.refused);
        EXPECT_EQ(talk.notice(), u"Unlock to talk"_s);
        EXPECT_FALSE(talk.canDismissNotice());
        EXPECT_EQ(talk.draft(), draft) << "nothing under review is lost";
        EXPECT_EQ(recording->calls.contains(u"cancel"_s), c.recorderCancelled);
        EXPECT_EQ(talk.recorder(), nullptr);

        unlocked = true;
        // Removes the text in both cases, but only a controller in the notice phase goes back to
        // idle. A draft remains in choose.
        talk.clearUnlockNotice();
        EXPECT_EQ(talk.phase(), c.unlocked);
        EXPECT_EQ(talk.notice(), QString());
    }
    talk.setNotice(u"Skipped"_s);
    talk.clearUnlockNotice();
    EXPECT_EQ(talk.notice(), u"Skipped"_s) << "any other notice stays";
}

TEST_F(MacPushToTalkTest, aStartAsksTheMicrophone)
{
    struct Case {
        const char* name;
        TalkRecorder::Mic mic;
        Phase phase;
        QString notice;
    };
    const Case cases[] = {
        {"granted", TalkRecorder::Mic::granted, Phase::opening, QString()},
        {"undetermined", TalkRecorder::Mic::undetermined, Phase::permission, QString()},
        {"denied", TalkRecorder::Mic::denied, Phase::notice,
         u"Allow Corvane in System Settings \u2192 Privacy & Security \u2192 Microphone."_s},
    };
    // Differs from the first session, so the check below shows that the preferred recipient was
    // taken and not simply the first.
    preferred = sessions[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        talk.cancel();
        advance(1);
        mic = c.mic;
        talk.press(MacTalkInput::primary, false);
        EXPECT_EQ(talk.phase(), c.phase);
        EXPECT_EQ(talk.notice(), c.notice);
        // The recipient is fixed at the press, even while permission is still open. A denied
        // microphone ends the start and leaves none.
        EXPECT_EQ(talk.lockedRecipient(), c.mic == TalkRecorder::Mic::denied ? std::nullopt : preferred);
    }
}

TEST_F(MacPushToTalkTest, thePermissionRequestEndsInANoticeUnlessTheCycleMovedOn)
{
    struct Case {
        const char* name;
        bool granted;
        // Runs after the request has started and before its answer arrives.
        std::function<void()> meanwhile;
        Phase phase;
        QString notice;
    };
    const QString microphone = MacPushToTalk::microphonePermissionNotice();
    // A grant ends in a notice that asks for another tap. After a cancel or a change of pairing
    // the answer is dropped; the changed pairing leaves the phase at permission, as nothing else
    // ends it.
    const Case cases[] = {
        {"granted", true, [] {}, Phase::notice, u"Now tap the button to talk"_s},
        {"refused", false, [] {}, Phase::notice, microphone},
        {"cancelledMeanwhile", true, [this] { talk.cancel(); }, Phase::idle, QString()},
        {"pairingChangedMeanwhile", true, [this] { hub = makeHub(talkPairing(u"hub-b.example"_s)); }, Phase::permission,
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the other pairing that a case may have left, before the press ties the cycle to
        // it.
        hub = makeHub(talkPairing());
        talk.cancel();
        advance(1);
        mic = TalkRecorder::Mic::undetermined;
        permissionPending = true;
        permissionGranted = c.granted;
        talk.press(MacTalkInput::primary, false);
        talk.requestMicrophoneIfNeeded();
        ASSERT_TRUE(MacPushToTalkTestPeer::holdsWork(talk));
        // Lets the request get as far as waiting for the answer, so that meanwhile() really falls
        // inside it.
        settle();
        c.meanwhile();
        permissionPending = false;
        // Gives the waiting request time to notice the answer.
        advance(0.1);
        EXPECT_EQ(talk.phase(), c.phase);
        EXPECT_EQ(talk.notice(), c.notice);
        EXPECT_EQ(recordersMade, 0) << "the press that asked does not record";
    }
}

TEST_F(MacPushToTalkTest, thePermissionIsAskedOnceAndNotWhileLocked)
{
    int requests = 0;
    // Replaces just the request, with one that counts its calls and grants at once.
    changeHooks(talk, [&](MacTalkHooks& hooks) {
        hooks.requestMicrophone = [&requests]() -> QCoro::Task<bool> {
            ++requests;
            co_return true;
        };
    });
    mic = TalkRecorder::Mic::undetermined;
    talk.press(MacTalkInput::primary, false);
    // The screen locks between the press and the request, so the lock has to be checked again at
    // the request and not only at the press.
    unlocked = false;
    talk.requestMicrophoneIfNeeded();
    EXPECT_EQ(talk.phase(), Phase::notice);
    EXPECT_EQ(talk.notice(), u"Unlock to talk"_s);
    EXPECT_EQ(requests, 0);

    unlocked = true;
    talk.clearUnlockNotice();
    advance(1);
    talk.press(MacTalkInput::primary, false);
    talk.requestMicrophoneIfNeeded();
    // Called while the first request is still under way, and must not start another.
    talk.requestMicrophoneIfNeeded();
    settle();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(talk.notice(), u"Now tap the button to talk"_s);
}

TEST_F(MacPushToTalkTest, shellFlagsAnnounceEachChangeOnce)
{
    QSignalSpy held(&talk, &MacPushToTalk::shortcutEscapeHeldChanged);
    QSignalSpy key(&talk, &MacPushToTalk::panelIsKeyChanged);
    // The repeated value is no change and stays silent: two calls give one signal here, while true
    // then false below give two.
    talk.setShortcutEscapeHeld(true);
    talk.setShortcutEscapeHeld(true);
    talk.setPanelIsKey(true);
    talk.setPanelIsKey(false);
    EXPECT_EQ(held.count(), 1);
    EXPECT_EQ(key.count(), 2);
    EXPECT_TRUE(talk.shortcutEscapeHeld());
    EXPECT_FALSE(talk.panelIsKey());
}

}  // namespace
