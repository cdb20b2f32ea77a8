/*
 * Drives one thread's dictation from button press to sent message, with a recorder log, a clock
 * and a hub that the tests script. A press opens a recorder, a finished recording yields audio or
 * local words, the answer becomes a VoiceDraft, and that draft waits for review or counts down
 * before it goes out as a tell. The larger tables restore shared fixture fields, open a thread,
 * apply the row's setup and only then run its events, because a setup may override a default or
 * need the open thread. Time moves by explicit steps, while hub replies need waits of their own.
 */
#include "ThreadDictationFixture.h"

#include "speech/MacLocalSTTManager.h"
#include "speech/MacWhisperModelStore.h"
#include "speech/MacWhisperProcessBackend.h"
#include "threads/MacThreadsModel.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// These notices are compared word for word with dictationNotice(), so a change of wording in the
// model, down to the typographic apostrophe or arrow, has to be repeated here.
const QString TooShort = u"That was too short. Nothing was sent."_s;
const QString Unusable = u"Couldn\u2019t use that recording. Try again."_s;
const QString MicrophoneRefused = u"Allow Corvane in System Settings \u2192 Privacy & Security \u2192 Microphone."_s;
const QString Unlock = u"Unlock to talk"_s;
const QString NoMicrophone = u"Couldn\u2019t start the microphone."_s;

using MacThreadModelDictationTest = ThreadDictationFixture;
using Event = ThreadDictationFixture::Event;
using State = ThreadDictationState;

// Something set before a sequence runs.
using Given = std::function<void(ThreadDictationFixture&)>;
// Rows without setup still need a callable here: the loops invoke given unconditionally, and
// calling an empty std::function throws std::bad_function_call.
const Given nothing = [](ThreadDictationFixture&) {};

// A new dictation from an idle thread: the press rules, the refusals and how a recording ends.
struct Sequence {
    const char* name;
    // Runs after the thread is open and the defaults are back, so it can override them or reach
    // into the thread itself.
    Given given;
    QList<Event> events;
    State state;
    // An empty optional is an expectation too: the row must end without any notice.
    std::optional<QString> notice;
    // Compared as a whole list, so a missing call, an extra one or a different order fails the
    // row.
    QStringList recorderCalls;  // of the latest recorder; none made: empty
    // How much the row adds to dictations(), not the running total. Rows that end before any audio
    // goes out keep the default of 0.
    qsizetype dictations = 0;
};

// Covers every way a fresh recording can begin and end, and checks both the model's final state
// and the exact calls its recorder received. Rows that reach the hub end with a settle step. The
// noAudio and audioTooLarge rows need none, because the clip is turned down before a request is
// made.
TEST_F(MacThreadModelDictationTest, aNewDictationFollowsThePressRules)
{
    using F = ThreadDictationFixture;
    // The recorder is told the button state and given its handlers before it starts. A press that
    // gets as far as starting a recorder leaves exactly these three calls.
    const QStringList heldStart{u"setHeld(true)"_s, u"setHandlers"_s, u"start"_s};
    // A release adds setHeld(false) whether it turns out to be a tap or the end of a hold. What
    // tells them apart is the stop that follows a hold.
    const QStringList tapped = heldStart + QStringList{u"setHeld(false)"_s};
    // Timings sit on both sides of each limit. A release after 0.54 s is a tap and keeps
    // recording, one after 0.55 s finishes. With a release at 0.1 s, a new press at 0.2 s is
    // ignored, though its release still reaches the recorder, while one at 0.3 s counts. The time
    // limit is measured from the press: 0.1 + 59.8 = 59.9 s still records, 0.1 + 59.9 = 60 s
    // finishes. An automatic stop at 0.2 s cancels as too short, one at 2.1 s finishes, and one
    // during a hold does nothing.
    const Sequence sequences[] = {
        {"tapKeepsRecordingHandsFree", nothing, {F::press(), F::wait(0.2), F::release()}, State::recording, {}, tapped},
        {"nextPressFinishesHoweverShort",
         nothing,
         {F::press(), F::wait(0.2), F::release(), F::wait(1), F::press(), F::wait(0.05), F::release(), F::settle()},
         State::reviewing,
         {},
         tapped + QStringList{u"setHeld(true)"_s, u"setHeld(false)"_s, u"stop"_s},
         1},
        {"holdOfExactlyTheThresholdFinishes",
         nothing,
         {F::press(), F::wait(0.55), F::release(), F::settle()},
         State::reviewing,
         {},
         tapped + QStringList{u"stop"_s},
         1},
        {"aShorterHoldIsATap", nothing, {F::press(), F::wait(0.54), F::release()}, State::recording, {}, tapped},
        {"pressWithinTheDebounceIsIgnored",
         nothing,
         {F::press(), F::wait(0.1), F::release(), F::wait(0.1), F::press(), F::release()},
         State::recording,
         {},
         tapped + QStringList{u"setHeld(false)"_s}},
        {"pressAfterTheDebounceCounts",
         nothing,
         {F::press(), F::wait(0.1), F::release(), F::wait(0.2), F::press()},
         State::recording,
         {},
         tapped + QStringList{u"setHeld(true)"_s}},
        {"tooShort",
         nothing,
         {F::press(), F::wait(0.1), F::release(), F::wait(0.1), F::autoStop()},
         State::idle,
         TooShort,
         tapped + QStringList{u"cancel"_s}},
        {"automaticStopWhileHeldDoesNothing", nothing, {F::press(), F::wait(0.4), F::autoStop()}, State::recording, {}, heldStart},
        {"automaticStopHandsFree",
         nothing,
         {F::press(), F::wait(0.1), F::release(), F::wait(2), F::autoStop(), F::settle()},
         State::reviewing,
         {},
         tapped + QStringList{u"stop"_s},
         1},
        {"timeLimitFinishes",
         nothing,
         {F::press(), F::wait(0.1), F::release(), F::wait(59.8)},
         State::recording,
         {},
         tapped},
        {"timeLimitFinishesAtSixtySeconds",
         nothing,
         {F::press(), F::wait(0.1), F::release(), F::wait(59.9), F::settle()},
         State::reviewing,
         {},
         tapped + QStringList{u"stop"_s},
         1},
        {"microphoneDenied",
         [](ThreadDictationFixture& f) { f.mic = TalkRecorder::Mic::denied; },
         {F::press(), F::release()},
         State::idle,
         MicrophoneRefused,
         {}},
        {"screenLocked",
         [](ThreadDictationFixture& f) { f.captureAllowed = false; },
         {F::press(), F::release()},
         State::idle,
         Unlock,
         {}},
        {"askedThenGrantedAfterTheReleaseRecordsHandsFree",
         [](ThreadDictationFixture& f) { f.mic = TalkRecorder::Mic::undetermined; },
         {F::press(), F::release(), F::answer(true)},
         State::recording,
         {},
         {u"setHeld(false)"_s, u"setHandlers"_s, u"start"_s}},
        {"askedAndRefused",
         [](ThreadDictationFixture& f) { f.mic = TalkRecorder::Mic::undetermined; },
         {F::press(), F::release(), F::answer(false)},
         State::idle,
         MicrophoneRefused,
         {}},
        {"microphoneWillNotStart",
         [](ThreadDictationFixture& f) { f.nextRecording.refusesStart = true; },
         {F::press(), F::wait(0.6), F::release()},
         State::idle,
         NoMicrophone,
         heldStart + QStringList{u"cancel"_s}},
        {"noAudio",
         [](ThreadDictationFixture& f) { f.nextRecording.clip.reset(); },
         {F::press(), F::wait(0.6), F::release()},
         State::idle,
         Unusable,
         tapped + QStringList{u"stop"_s}},
        {"audioTooLarge",
         [](ThreadDictationFixture& f) { f.nextRecording.clip = QByteArray(4'000'001, 'w'); },
         {F::press(), F::wait(0.6), F::release()},
         State::idle,
         Unusable,
         tapped + QStringList{u"stop"_s}},
        {"escapeWhileRecording",
         nothing,
         {F::press(), F::wait(0.2), F::release(), F::escape()},
         State::idle,
         {},
         tapped + QStringList{u"cancel"_s}},
        {"insideThePostSendGuard",
         [](ThreadDictationFixture& f) { MacThreadModelTestPeer::voiceSent(*f.thread, f.clock.uptime() - 0.5); },
         {F::press(), F::release()},
         State::idle,
         {},
         {}},
        {"aSlowMicrophoneRecordsOnceOpenWithTheButtonAsItIsThen",
         [](ThreadDictationFixture& f) { f.nextRecording.holdStart = true; },
         {F::press(), F::wait(0.2), F::release(), F::microphoneOpens()},
         State::recording,
         {},
         tapped},
        {"aSlowMicrophoneOpensForNobodyOnceCancelled",
         [](ThreadDictationFixture& f) { f.nextRecording.holdStart = true; },
         {F::press(), F::wait(0.2), F::release(), F::escape(), F::microphoneOpens()},
         State::idle,
         {},
         heldStart + QStringList{u"cancel"_s}},
        {"afterThePostSendGuard",
         [](ThreadDictationFixture& f) { MacThreadModelTestPeer::voiceSent(*f.thread, f.clock.uptime() - 1.0); },
         {F::press(), F::wait(0.2), F::release()},
         State::recording,
         {},
         tapped},
    };
    // All rows share one fixture, so whatever a row may change has to be put back before the next.
    // A field forgotten here would make results depend on the order of the table.
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        nextRecording = FakeRecordingLog();
        mic = TalkRecorder::Mic::granted;
        captureAllowed = true;
        // Drops the previous row's log. Rows that never make a recorder, such as microphoneDenied,
        // would otherwise be compared with the calls of the row before.
        recording.reset();
        dictationWords(u"hello there"_s);
        // The count carries on from row to row, so each row is judged by the difference.
        const qsizetype before = dictations();
        openThread();
        // Must follow openThread: the post-send guard rows write a send time into the open thread,
        // 0.5 s back (the press is refused without a notice) or 1.0 s back (the press is
        // accepted).
        sequence.given(*this);
        run(sequence.events);
        EXPECT_EQ(thread->dictationState(), sequence.state);
        EXPECT_EQ(thread->dictationNotice(), sequence.notice);
        // In the slow microphone rows the release comes while the microphone is still opening. It
        // is passed on only once the microphone opens, which is why the cancelled row shows
        // heldStart and cancel with no setHeld(false) between them.
        EXPECT_EQ(recording ? recording->calls : QStringList(), sequence.recorderCalls);
        EXPECT_EQ(dictations() - before, sequence.dictations);
        // The recorder runs exactly while recording.
        EXPECT_EQ(thread->recorder() != nullptr, sequence.state == State::recording);
        // Words reach the draft only in rows that end under review. In all others, recording
        // included, voice() has to be empty.
        if (sequence.state == State::reviewing)
            EXPECT_EQ(thread->voice()->text, u"hello there"_s);
        else
            EXPECT_EQ(thread->voice(), std::nullopt);
    }
}

// While a microphone is still opening, a second press must neither make another recorder nor count
// as the press that finishes. The first dictation simply goes on to record once the microphone is
// there.
TEST_F(MacThreadModelDictationTest, aPressWhileTheMicrophoneOpensOpensNoSecondOne)
{
    using F = ThreadDictationFixture;
    openThread();
    // Makes start hang until microphoneOpens, which leaves a gap between the recorder being made
    // and the recording itself.
    nextRecording.holdStart = true;
    // The second press comes 1 s after the first release, well past the debounce, so the debounce
    // can't be what makes it harmless.
    run({F::press(), F::wait(0.2), F::release(), F::wait(1), F::press(), F::wait(0.1), F::release()});
    EXPECT_EQ(recordersMade, 1);
    EXPECT_EQ(thread->recorder(), nullptr) << "nothing records before the microphone is open";
    run({F::microphoneOpens()});
    EXPECT_EQ(recordersMade, 1);
    EXPECT_NE(thread->recorder(), nullptr);
    // Both releases are over by now, so the recording carries on hands free.
    EXPECT_EQ(thread->dictationState(), State::recording);
}

// "Add more" on a draft under review: the draft comes back whenever the new speech does not.
struct Continuation {
    const char* name;
    Given given;
    QList<Event> events;
    State state;
    // The text expected in voice() at the end. Empty means the earlier draft is gone as well,
    // which happens only for a rejected speaker and for escape.
    std::optional<QString> draft;
    // Too short or unusable audio gives a notice in a new dictation but none here, since the
    // returning draft already shows that nothing was lost.
    std::optional<QString> notice;
};

// Starts each row from a reviewed draft reading "first words" and then adds to it, by a press on
// the button or by addMore. Refusals, failures and silence must all bring that exact text back,
// and just two outcomes may drop it.
TEST_F(MacThreadModelDictationTest, addingMoreKeepsTheReviewedDraftUnlessItIsCancelled)
{
    using F = ThreadDictationFixture;
    const auto deny = [](ThreadDictationFixture& f) { f.mic = TalkRecorder::Mic::denied; };
    const auto ask = [](ThreadDictationFixture& f) { f.mic = TalkRecorder::Mic::undetermined; };
    // An Event rather than a setup, because it has to strike between the permission question and
    // its answer. Capture is therefore checked again after the user grants the microphone, not
    // only at the press.
    const Event lock = [](ThreadDictationFixture& f) { f.captureAllowed = false; };
    const QString first = u"first words"_s;
    // New words are trimmed before they are joined: "first words" and "  and more " give "first
    // words and more" with a single space. A transcript of only blanks adds nothing, not even that
    // space. An empty clip counts as unusable, just like a missing one in a new dictation.
    const Continuation continuations[] = {
        {"newWordsAreJoinedWithOneSpace",
         [](ThreadDictationFixture& f) { f.dictationWords(u"  and more "_s); },
         {F::press(), F::wait(0.6), F::release(), F::settle()},
         State::reviewing,
         u"first words and more"_s,
         {}},
        {"nothingHeardKeepsTheKeptText",
         [](ThreadDictationFixture& f) { f.dictationWords(u" "_s); },
         {F::addMore(), F::wait(0.6), F::press(), F::release(), F::settle()},
         State::reviewing,
         first,
         {}},
        {"tooShortBringsItBackQuietly",
         nothing,
         {F::press(), F::wait(0.1), F::release(), F::wait(0.1), F::autoStop()},
         State::reviewing,
         first,
         {}},
        {"unusableAudioBringsItBackQuietly",
         [](ThreadDictationFixture& f) { f.nextRecording.clip = QByteArray(); },
         {F::press(), F::wait(0.6), F::release()},
         State::reviewing,
         first,
         {}},
        {"lockedScreenLeavesItUnderReview",
         [](ThreadDictationFixture& f) { f.captureAllowed = false; },
         {F::addMore()},
         State::reviewing,
         first,
         Unlock},
        {"microphoneDeniedBringsItBack", deny, {F::addMore()}, State::reviewing, first, MicrophoneRefused},
        {"microphoneRefusedWhenAskedBringsItBack",
         ask,
         {F::addMore(), F::answer(false)},
         State::reviewing,
         first,
         MicrophoneRefused},
        {"screenLockedWhileAskingBringsItBack", ask, {F::addMore(), lock, F::answer(true)}, State::reviewing, first, {}},
        {"microphoneWillNotStartBringsItBack",
         [](ThreadDictationFixture& f) { f.nextRecording.refusesStart = true; },
         {F::addMore()},
         State::reviewing,
         first,
         NoMicrophone},
        {"hubFailureBringsItBack",
         [](ThreadDictationFixture& f) {
             // Takes the place of the reply that produced the first draft, so only the
             // continuation fails. The 403 is shown as advice on the hub's setting rather than as
             // the hub's own "No.".
             f.hub.on("POST", u"/v1/thread/dictate"_s).reply(HubReply::error(403, u"forbidden"_s, u"No."_s));
         },
         {F::press(), F::wait(0.6), F::release(), F::settle()},
         State::reviewing,
         first,
         u"The hub limits this Mac to its own machine. To allow cross-machine control, add this Mac\u2019s pairing "
         u"ID to desktop_cross_machine in config.local.json on the main hub."_s},
        {"rejectedSpeakerDropsEverythingSilently",
         [](ThreadDictationFixture& f) {
             f.dictationReply({{u"transcript"_s, u"not me"_s}, {u"verification"_s, u"reject"_s}});
         },
         {F::press(), F::wait(0.6), F::release(), F::settle()},
         State::idle,
         {},
         {}},
        {"escapeDropsEverything", nothing, {F::addMore(), F::escape()}, State::idle, {}, {}},
    };
    for (const Continuation& continuation : continuations) {
        SCOPED_TRACE(continuation.name);
        nextRecording = FakeRecordingLog();
        mic = TalkRecorder::Mic::granted;
        captureAllowed = true;
        // The defaults must be back before this point, because the first dictation needs a working
        // microphone and an unlocked screen.
        openThread();
        dictate(first);
        ASSERT_EQ(thread->dictationState(), State::reviewing);
        advance(1);  // past the press debounce
        // Only now may the row break something. Applied any earlier, a denied microphone or a
        // failing hub would spoil the first draft instead of the continuation.
        continuation.given(*this);
        run(continuation.events);
        EXPECT_EQ(thread->dictationState(), continuation.state);
        EXPECT_EQ(thread->voice() ? thread->voice()->text : std::nullopt, continuation.draft);
        EXPECT_EQ(thread->dictationNotice(), continuation.notice);
        // No row ends in the middle of a recording, so the continuing flag and the recorder have
        // to be cleared on every path, the failing ones included.
        EXPECT_FALSE(thread->isContinuingDictation());
        EXPECT_EQ(thread->recorder(), nullptr);
        if (thread->voice()) {
            // Back for review, never counting.
            EXPECT_EQ(thread->voice()->ends, std::nullopt);
        }
    }
}

// The kept draft is withheld from voice() during the new recording, so a view can't show or send
// it meanwhile. Observers have to be told of that change, hence the check on announcements.
TEST_F(MacThreadModelDictationTest, aContinuationHidesTheDraftWhileItRecords)
{
    openThread();
    dictate(u"first words"_s);
    advance(1);
    const int before = announcements;
    // An ordinary press on a reviewed draft continues it. No separate call is needed.
    thread->dictationPressBegan();
    EXPECT_EQ(thread->dictationState(), State::recording);
    EXPECT_TRUE(thread->isContinuingDictation());
    EXPECT_EQ(thread->voice(), std::nullopt);
    EXPECT_GT(announcements, before);
}

// What the hub's answer makes of the draft.
struct Verdict {
    const char* name;
    QJsonObject reply;
    Given given;
    std::optional<QString> text;
    // Either the hub or the model can set this, and it rules out a countdown.
    bool risky;
    // Set for a borderline voice and for shell-like text, but not when the hub alone calls the
    // words risky. The two flags must therefore not be merged.
    bool tripwire;
    // Whether the draft starts counting down by itself. It decides both the expected end time and
    // the expected state.
    bool counts;
    // Expected cooldownTotal in seconds. A draft that doesn't count still carries it, while the
    // nothingHeard row leaves it unread because no draft exists.
    double cooldown;
    std::optional<QString> notice;
};

// A countdown needs the hub's permission and nothing that speaks against it. Risky or uncertain
// words, a hidden panel, a screen reader or a staged photo each suffice to leave the draft under
// review.
TEST_F(MacThreadModelDictationTest, theHubsAnswerBuildsTheDraft)
{
    // Adds the permission to send automatically, so a row built with it that doesn't count down
    // fails to do so for its own reason. The noPolicyNoCountdown row leaves it out on purpose.
    const auto answer = [](QJsonObject fields) {
        fields.insert(u"auto_send_voice"_s, true);
        return fields;
    };
    const QJsonObject plain = answer({{u"transcript"_s, u"ship it"_s}});
    // The cooldown is 2.5 s when the hub names none, and the hub's figure is kept between 1.5 and
    // 3: 10 becomes 3 and 0.5 becomes 1.5. A setting of the user's goes before the hub's, so 2
    // wins over 3. A transcript of blanks and a line break counts as nothing heard and gives a
    // notice instead of a draft.
    const Verdict verdicts[] = {
        {"countsDownByDefault", plain, nothing, u"ship it"_s, false, false, true, 2.5, {}},
        {"longCooldownIsCapped", answer({{u"transcript"_s, u"ship it"_s}, {u"cooldown_seconds"_s, 10}}), nothing,
         u"ship it"_s, false, false, true, 3, {}},
        {"shortCooldownIsRaised", answer({{u"transcript"_s, u"ship it"_s}, {u"cooldown_seconds"_s, 0.5}}), nothing,
         u"ship it"_s, false, false, true, 1.5, {}},
        {"noPolicyNoCountdown", {{u"transcript"_s, u"ship it"_s}}, nothing, u"ship it"_s, false, false, false, 2.5, {}},
        {"borderlineVoiceIsRisky", answer({{u"transcript"_s, u"ship it"_s}, {u"verification"_s, u"borderline"_s}}),
         nothing, u"ship it"_s, true, true, false, 2.5, {}},
        {"shellLikeTextIsRisky", answer({{u"transcript"_s, u"rm -rf build; ls"_s}}), nothing,
         u"rm -rf build; ls"_s, true, true, false, 2.5, {}},
        {"hubRiskIsRisky", answer({{u"transcript"_s, u"ship it"_s}, {u"risky"_s, true}}), nothing, u"ship it"_s, true,
         false, false, 2.5, {}},
        {"uncertainWordsWait", answer({{u"transcript"_s, u"ship it"_s}, {u"uncertain"_s, true}}), nothing,
         u"ship it"_s, false, false, false, 2.5, {}},
        {"hiddenPanelWaits", plain, [](ThreadDictationFixture& f) { f.panelVisible = false; }, u"ship it"_s, false,
         false, false, 2.5, {}},
        {"screenReaderWaits", plain, [](ThreadDictationFixture& f) { f.voiceOver = true; }, u"ship it"_s, false,
         false, false, 2.5, {}},
        {"stagedPhotoWaits", plain,
         [](ThreadDictationFixture& f) { MacThreadModelTestPeer::addStagedPhoto(*f.thread, {QUuid::createUuid(), {}, {}}); },
         u"ship it"_s, false, false, false, 2.5, {}},
        {"nothingHeard", answer({{u"transcript"_s, u" \n"_s}}), nothing, {}, false, false, false, 0,
         u"Didn\u2019t catch that."_s},
        // Last: the stored setting stays.
        {"theUsersOwnCooldownWins", answer({{u"transcript"_s, u"ship it"_s}, {u"cooldown_seconds"_s, 3}}),
         [](ThreadDictationFixture& f) { f.prefs.setAutoSendCooldownSeconds(2); }, u"ship it"_s, false, false, true,
         2, {}},
    };
    for (const Verdict& verdict : verdicts) {
        SCOPED_TRACE(verdict.name);
        // Put back for the rows that hide the panel or turn on the screen reader. The staged photo
        // needs no such step, since it belongs to the thread and openThread follows.
        panelVisible = true;
        voiceOver = false;
        openThread();
        verdict.given(*this);
        dictationReply(verdict.reply);
        thread->dictationPressBegan();
        advance(0.6);
        // Taken just before the release, as the countdown is expected to run from this moment. The
        // exact comparison below relies on the clock standing still while the hub answers.
        const QDateTime finishedAt = clock.wallTime();
        thread->dictationPressEnded();
        ASSERT_TRUE(transcribed());
        EXPECT_EQ(thread->dictationNotice(), verdict.notice);
        if (!verdict.text) {
            EXPECT_EQ(thread->voice(), std::nullopt);
            EXPECT_EQ(thread->dictationState(), State::idle);
            continue;
        }
        ASSERT_TRUE(thread->voice());
        const VoiceDraft& draft = *thread->voice();
        EXPECT_EQ(draft.text, verdict.text);
        EXPECT_EQ(draft.risky, verdict.risky);
        EXPECT_EQ(draft.tripwireRisky, verdict.tripwire);
        EXPECT_DOUBLE_EQ(draft.cooldownTotal, verdict.cooldown);
        // The end is a wall time in milliseconds: a cooldown of 2.5 s puts it 2500 ms after the
        // release. A draft that waits has no end at all.
        EXPECT_EQ(draft.ends, verdict.counts ? std::optional(finishedAt.addMSecs(qint64(verdict.cooldown * 1000)))
                                             : std::nullopt);
        EXPECT_EQ(thread->dictationState(), verdict.counts ? State::countingDown : State::reviewing);
    }
}

// Infinity and NaN fall back to the default of 2.5 rather than to a bound. NaN needs that care
// because every ordered comparison with it is false, so a plain clamp would not reliably catch it.
TEST(ThreadDictationRules, cooldownsStayWithinTheirLimits)
{
    EXPECT_EQ(ThreadDictation::clampedCooldown(std::numeric_limits<double>::infinity()), 2.5);
    EXPECT_EQ(ThreadDictation::clampedCooldown(std::numeric_limits<double>::quiet_NaN()), 2.5);
    EXPECT_EQ(ThreadDictation::clampedCooldown(10), 3);
    EXPECT_EQ(ThreadDictation::clampedCooldown(0.5), 1.5);
    EXPECT_EQ(ThreadDictation::clampedCooldown(2), 2);
}

// The conditions for sending are looked at again when the time is up, not just when the countdown
// starts. Whatever changed in between pauses the draft and keeps its text.
TEST_F(MacThreadModelDictationTest, theCountdownSendsOnlyWhatStillQualifiesAtItsEnd)
{
    struct Case {
        const char* name;
        Event meanwhile;
        State state;
    };
    const Case cases[] = {
        {"nothingChanged", [](ThreadDictationFixture&) {}, State::idle},
        {"photoStaged",
         [](ThreadDictationFixture& f) { MacThreadModelTestPeer::addStagedPhoto(*f.thread, {QUuid::createUuid(), {}, {}}); },
         State::countdownPaused},
        {"panelHidden", [](ThreadDictationFixture& f) { f.panelVisible = false; }, State::countdownPaused},
        {"screenLocked", [](ThreadDictationFixture& f) { f.captureAllowed = false; }, State::countdownPaused},
        {"screenReaderStarted", [](ThreadDictationFixture& f) { f.voiceOver = true; }, State::countdownPaused},
        {"pausedByTheUser", [](ThreadDictationFixture& f) { f.thread->pauseVoiceCountdown(); }, State::countdownPaused},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        panelVisible = true;
        captureAllowed = true;
        voiceOver = false;
        // Emptied per row so that the check below sees this row's wait alone.
        cooldownWaits.clear();
        openThread();
        dictationReply({{u"transcript"_s, u"ship it"_s}, {u"auto_send_voice"_s, true}, {u"cooldown_seconds"_s, 2}});
        thread->dictationPressBegan();
        advance(0.6);
        thread->dictationPressEnded();
        ASSERT_TRUE(transcribed());
        ASSERT_EQ(thread->dictationState(), State::countingDown);
        // The cooldown is 2 s. At 1.9 s the draft still counts, the change is made, and the next
        // 0.2 s carries the clock to 2.1 s, past the end.
        advance(1.9);
        ASSERT_EQ(thread->dictationState(), State::countingDown);
        test.meanwhile(*this);
        advance(0.2);
        // One wait of the full cooldown: it is neither split up nor started again after a pause.
        EXPECT_EQ(cooldownWaits, QList<double>{2});
        EXPECT_EQ(thread->dictationState(), test.state);
        if (test.state == State::idle) {
            EXPECT_EQ(thread->voice(), std::nullopt);  // sent
        } else {
            // A paused draft loses its end time but stays marked as paused, which is what sets it
            // apart from a draft that never counted.
            ASSERT_TRUE(thread->voice());
            EXPECT_EQ(thread->voice()->text, u"ship it"_s);
            EXPECT_EQ(thread->voice()->ends, std::nullopt);
            EXPECT_TRUE(thread->voice()->countdownPaused);
        }
    }
}

// Each of these actions takes the draft out of the countdown for good. Only editing moves the
// words into the composer, where they replace the text already there. The other two leave the
// composer as it was.
TEST_F(MacThreadModelDictationTest, editingDiscardingOrAddingMoreStopsTheCountdown)
{
    struct Case {
        const char* name;
        Event action;
        State state;
        QString composer;
    };
    const Case cases[] = {
        {"edit", [](ThreadDictationFixture& f) { f.thread->editVoiceDraft(); }, State::idle, u"ship it"_s},
        {"discard", [](ThreadDictationFixture& f) { f.thread->discardVoice(); }, State::idle, u"draft"_s},
        {"addMore", [](ThreadDictationFixture& f) { f.thread->continueVoiceDraft(); }, State::recording, u"draft"_s},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        openThread();
        thread->setDraft(u"draft"_s);
        dictationReply({{u"transcript"_s, u"ship it"_s}, {u"auto_send_voice"_s, true}});
        thread->dictationPressBegan();
        advance(0.6);
        thread->dictationPressEnded();
        ASSERT_TRUE(transcribed());
        ASSERT_EQ(thread->dictationState(), State::countingDown);
        test.action(*this);
        // Longer than the largest cooldown of 3 s, so a countdown that was still alive would have
        // fired by now.
        advance(5);
        EXPECT_EQ(thread->dictationState(), test.state);
        EXPECT_EQ(thread->voice(), std::nullopt);
        EXPECT_EQ(thread->draft(), test.composer);
    }
}

// Without a running countdown the pause is a true no-op. The draft isn't marked as paused, and
// observers hear nothing.
TEST_F(MacThreadModelDictationTest, pausingADraftWithoutCountdownChangesNothing)
{
    openThread();
    dictate(u"ship it"_s);
    const std::optional<VoiceDraft> before = thread->voice();
    const int announced = announcements;
    thread->pauseVoiceCountdown();
    EXPECT_EQ(thread->voice(), before);
    EXPECT_EQ(announcements, announced);
    EXPECT_EQ(thread->dictationState(), State::reviewing);
}

// Cancelling has to hold even though the request is already on its way. Both ways of cancelling
// clear the placeholder at once, and the answer that arrives afterwards must not bring a draft
// back.
TEST_F(MacThreadModelDictationTest, aCancelDuringTheTranscriptionDropsItsLateResult)
{
    for (const char* how : {"escape", "cancelOnThePlaceholder"}) {
        SCOPED_TRACE(how);
        openThread();
        hub.on("POST", u"/v1/thread/dictate"_s)
            .reply(HubReply::json(QJsonObject{{u"origin"_s, u"studio"_s}, {u"thread"_s, u"t9"_s},
                                              {u"transcript"_s, u"too late"_s}})
                       .held());
        thread->dictationPressBegan();
        advance(0.6);
        thread->dictationPressEnded();
        ASSERT_TRUE(hub.waitForHeld(1));
        EXPECT_EQ(thread->dictationState(), State::transcribing);
        // While the hub works, voice() holds a fixed placeholder, so a non-empty voice() alone
        // doesn't mean there are words to send.
        EXPECT_EQ(thread->voice(), ThreadDictation::transcribingDraft());
        // A press on the placeholder starts nothing.
        advance(1);
        thread->dictationPressBegan();
        thread->dictationPressEnded();
        EXPECT_EQ(recordersMade, 1);
        if (std::string_view(how) == "escape")
            thread->cancelVoice();
        else
            thread->discardVoice();
        EXPECT_EQ(thread->voice(), std::nullopt);
        EXPECT_EQ(thread->dictationState(), State::idle);
        hub.releaseHeld();
        // Proves an absence: for 300 ms after the held answer is released, no draft may turn up.
        EXPECT_FALSE(spinUntil([this] { return thread->voice().has_value(); }, std::chrono::milliseconds(300)));
        // The count of recorders isn't cleared by openThread, and the second round expects 1
        // again.
        recordersMade = 0;
    }
}

// Levels are filtered by time and by size of change, both measured against the last published
// value. Partial words are not throttled and replace one another, so "hel" then "hello" reads
// "hello".
TEST_F(MacThreadModelDictationTest, theLiveLevelIsThrottledAndThePartialWordsFollow)
{
    openThread();
    thread->dictationPressBegan();
    ASSERT_TRUE(recording && recording->onLevel);
    QList<double> published;
    // Collects what observers would see. Values that were filtered out never raise the signal.
    QObject::connect(thread.get(), &MacThreadModel::liveLevelChanged, [&] { published.append(thread->liveLevel()); });
    recording->onLevel(0.5);
    advance(0.01);
    recording->onLevel(0.7);  // too soon
    advance(1.0 / 24);
    recording->onLevel(0.51);  // too small a move
    recording->onLevel(0.7);
    recording->onLevel(0);  // silence at once
    // 0.5 goes out first and 0.7 is dropped 0.01 s later. After another 1/24 s, 0.51 is dropped as
    // only 0.01 away from 0.5, yet it doesn't use up the slot, so 0.7 passes at the same instant.
    // Zero skips the time limit, so the meter falls without delay.
    EXPECT_EQ(published, (QList<double>{0.5, 0.7, 0}));

    recording->onPartial(u"hel"_s);
    recording->onPartial(u"hello"_s);
    EXPECT_EQ(thread->livePartial(), u"hello"_s);
    // Cancelling also clears the live words and level, otherwise the next recording would begin
    // with the remains of this one.
    thread->cancelVoice();
    EXPECT_EQ(thread->livePartial(), QString());
    EXPECT_EQ(thread->liveLevel(), 0);
}

// The report is repeated for as long as the recording lasts and is followed by a single false when
// it ends.
TEST_F(MacThreadModelDictationTest, theHubHearsOfTheTalkingEveryFortyFiveSeconds)
{
    openThread();
    dictationWords(u"hello"_s);
    // Press and release with no time between them make a tap, so the recording runs on hands free.
    thread->dictationPressBegan();
    thread->dictationPressEnded();
    ASSERT_TRUE(waitUntil([this] { return listeningReports() == QList<bool>{true}; }));
    // One full interval, and still below the 60 s limit that would end the recording by itself.
    advance(45);
    ASSERT_TRUE(waitUntil([this] { return listeningReports() == (QList<bool>{true, true}); }));
    thread->dictationPressBegan();
    thread->dictationPressEnded();
    ASSERT_TRUE(waitUntil([this] { return listeningReports() == (QList<bool>{true, true, false}); }));
    ASSERT_TRUE(transcribed());
    // More than one interval, so a repeat timer left running after the end would show up as a
    // fourth report.
    advance(60);
    EXPECT_EQ(listeningReports(), (QList<bool>{true, true, false}));
}

// The same recording is made with both engines. With the local one the recogniser's words become
// the draft and no dictation goes to the hub, and with the hub engine those local words are
// ignored.
TEST_F(MacThreadModelDictationTest, aLocalTranscriptNeedsNoHub)
{
    // These three are declared in the order they depend on one another, so the manager is
    // destroyed before the store it points to, and the directory goes last.
    QTemporaryDir models;
    MacWhisperModelStore store{prefs, {models.path(), &MacWhisperModelStore::publishedExpectation}};
    MacLocalSTTManager localSTT({&prefs, &store, std::make_shared<MacWhisperProcessBackend>(), &clock, &clock});
    struct Case {
        MacVoiceInputPrefs::STTEngine engine;
        QString draft;
        qsizetype dictations;
    };
    for (const Case& test : {Case{MacVoiceInputPrefs::STTEngine::apple, u"local words"_s, 0},
                             Case{MacVoiceInputPrefs::STTEngine::hub, u"hub words"_s, 1}}) {
        SCOPED_TRACE(testing::Message() << "engine " << int(test.engine));
        prefs.setEngine(test.engine);
        openThread();
        thread->setLocalSTT(&localSTT);
        dictationWords(u"hub words"_s);
        const qsizetype before = dictations();
        thread->dictationPressBegan();
        // Can only be set after the press, because this is the log of the recorder which that
        // press made.
        recording->partialTranscript = u"local words"_s;
        advance(0.6);
        thread->dictationPressEnded();
        ASSERT_TRUE(transcribed());
        ASSERT_TRUE(thread->voice());
        EXPECT_EQ(thread->voice()->text, test.draft);
        EXPECT_EQ(dictations() - before, test.dictations);
        if (test.dictations == 0) {
            // No speaker check takes place without the hub, and the draft says so.
            EXPECT_EQ(thread->voice()->verification, u"off"_s);
            EXPECT_TRUE(thread->voice()->uncertain);  // the recogniser's words were not final
        }
        // The thread belongs to the fixture and would outlive the local manager it was pointed at,
        // so it is let go while the manager still exists.
        thread.reset();
    }
}

// Pins what the hub receives: origin, thread and language in the query, the capture key in a
// header, and the clip as the raw body.
TEST_F(MacThreadModelDictationTest, theHubDictationCarriesTheThreadTheLanguageAndACaptureKey)
{
    QJsonObject state = stateJson();
    state.insert(u"language"_s, u"es"_s);
    // Has to be in place before the thread opens, so that the state with the Spanish language is
    // the one in force when the dictation is sent.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(state));
    openThread();
    dictate(u"ola"_s);
    const QList<HubRequest> sent = hub.requests("POST", u"/v1/thread/dictate"_s);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].queryItem(u"origin"), u"studio"_s);
    EXPECT_EQ(sent[0].queryItem(u"thread"), u"t9"_s);
    EXPECT_EQ(sent[0].queryItem(u"language"), u"es"_s);
    // Only the length is checked, not the value. A missing header becomes an empty array and fails
    // with size 0 instead of stopping the test.
    EXPECT_EQ(sent[0].header("X-Corvane-Capture").value_or(QByteArray()).size(), 32);
    EXPECT_EQ(sent[0].body, QByteArray(32'044, 'w'));
}

// Uses the real list of threads, as it is the change of selection that has to end the recording.
// The last recorder call is cancel and not stop, so no clip is asked for.
TEST_F(MacThreadModelDictationTest, leavingTheThreadWhileRecordingCancelsItsDictation)
{
    MacHubModel& paired = startPaired();
    MacThreadsModel threads(paired, MacThreadsModel::Services{nullptr, &clock, voice});
    MacThreadModel& first = threads.modelFor(threadCard());
    // Gives this thread the fixture's recorder and checks. It has to happen before the press,
    // which makes use of them.
    first.install(voiceHooks());
    threads.select(threadCard());
    first.dictationPressBegan();
    ASSERT_EQ(first.dictationState(), State::recording);

    threads.select(threadCard(u"t10"_s));
    EXPECT_EQ(first.dictationState(), State::idle);
    EXPECT_EQ(first.recorder(), nullptr);
    EXPECT_EQ(recording->calls.last(), u"cancel"_s);
}

}  // namespace

namespace {

// The hub's answer to an accepted tell. Its target is the same origin and thread that the requests
// in these tests name.
HubReply delivered()
{
    return HubReply::json(QJsonObject{{u"id"_s, u"d1"_s},
                                      {u"status"_s, u"delivered"_s},
                                      {u"target"_s, QJsonObject{{u"origin"_s, u"studio"_s}, {u"thread"_s, u"t9"_s}}}});
}

// A body that isn't a JSON object gives an empty object, so a malformed request shows up as a
// failed comparison.
QJsonObject tellBody(const HubRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The flag passed to sendVoice tells a send by the countdown from one by hand. The risky draft
// ignores the first, and the second counts as the user's confirmation, so the tell carries
// confirmed. The send time then guards the button for a while.
TEST_F(MacThreadModelDictationTest, aRiskyDraftSentByHandGoesConfirmedAndGuardsTheNextPress)
{
    openThread();
    hub.on("POST", u"/v1/tell"_s).reply(delivered());
    dictate(u"rm -rf build; ls"_s);
    ASSERT_EQ(thread->dictationState(), State::reviewing);
    thread->sendVoice(true);  // the countdown never sends it
    EXPECT_EQ(thread->dictationState(), State::reviewing);
    thread->sendVoice(false);
    EXPECT_EQ(thread->dictationState(), State::idle);
    // The state is idle as soon as the draft is handed over, but the send time is awaited
    // separately. The guard checks below depend on it.
    ASSERT_TRUE(waitUntil([this] { return thread->lastVoiceSentAt().has_value(); }));
    const QList<HubRequest> tells = hub.requests("POST", u"/v1/tell"_s);
    ASSERT_EQ(tells.size(), 1);
    EXPECT_EQ(tellBody(tells[0]), (QJsonObject{{u"origin"_s, u"studio"_s}, {u"thread"_s, u"t9"_s},
                                               {u"text"_s, u"rm -rf build; ls"_s}, {u"via"_s, u"voice"_s},
                                               {u"confirmed"_s, true}}));

    // The press that sent it cannot open the next dictation.
    advance(0.5);
    thread->dictationPressBegan();
    thread->dictationPressEnded();
    EXPECT_EQ(thread->dictationState(), State::idle);
    // Brings the total to 1 s since the send. The refused press at 0.5 s did not start the guard
    // anew, or this one would be refused too.
    advance(0.5);
    thread->dictationPressBegan();
    EXPECT_EQ(thread->dictationState(), State::recording);
}

// A countdown never claims the user's consent. When the hub asks for it, the draft comes back to
// be sent by hand, and only that second tell is confirmed.
TEST_F(MacThreadModelDictationTest, theCountdownSendsUnconfirmedAndAReturnedDraftWaitsForTheUser)
{
    openThread();
    hub.on("POST", u"/v1/tell"_s).reply(HubReply::error(409, u"confirmation_required"_s, {}));
    dictationReply({{u"transcript"_s, u"ship it"_s}, {u"auto_send_voice"_s, true}});
    thread->dictationPressBegan();
    advance(0.6);
    thread->dictationPressEnded();
    ASSERT_TRUE(transcribed());
    // Exactly the default cooldown, as the reply names none.
    advance(2.5);
    ASSERT_TRUE(waitUntil([this] { return hub.requests("POST", u"/v1/tell"_s).size() == 1; }));
    // The key is left out altogether rather than sent as false.
    EXPECT_FALSE(tellBody(hub.requests("POST", u"/v1/tell"_s)[0]).contains(u"confirmed"_s));

    // The hub wants it confirmed: it comes back risky, for the user's hand.
    ASSERT_TRUE(waitUntil([this] { return thread->voice().has_value(); }));
    EXPECT_EQ(thread->dictationState(), State::reviewing);
    EXPECT_TRUE(thread->voice()->risky);
    // Replaces the 409, which would otherwise answer the second tell as well.
    hub.on("POST", u"/v1/tell"_s).reply(delivered());
    thread->sendVoice(false);
    ASSERT_TRUE(waitUntil([this] { return hub.requests("POST", u"/v1/tell"_s).size() == 2; }));
    EXPECT_EQ(tellBody(hub.requests("POST", u"/v1/tell"_s)[1]).value(u"confirmed"_s), true);
}

}  // namespace

namespace {

// Speech recorded under one pairing must not go to a hub under another. A new dictation is dropped
// and a continuation gets its earlier draft back, both with the notice. During transcription the
// change is handled differently and gives no notice.
TEST_F(MacThreadModelDictationTest, aNewPairingStopsWhatTheOldOneRecorded)
{
    const QString changed = u"Pairing changed. Nothing was sent."_s;
    for (const bool continuing : {false, true}) {
        SCOPED_TRACE(continuing ? "continuing" : "new");
        hub.on("POST", u"/v1/thread/dictate"_s)
            .reply(HubReply::json(QJsonObject{{u"origin"_s, u"studio"_s}, {u"thread"_s, u"t9"_s},
                                              {u"transcript"_s, u"first words"_s}}));
        // Each round forgets the pairing, so the next has to pair again before it opens a thread.
        startPaired();
        openThread();
        if (continuing) {
            dictate(u"first words"_s);
            advance(1);
        }
        thread->dictationPressBegan();
        advance(0.6);
        // Forgets the pairing while the button is still held. After 0.6 s the release below would
        // normally finish the recording and send it.
        runTask(model->forgetPairing(hubPairing()));
        thread->dictationPressEnded();
        EXPECT_EQ(thread->dictationNotice(), changed);
        EXPECT_EQ(thread->voice() ? thread->voice()->text : std::nullopt,
                  continuing ? std::optional(u"first words"_s) : std::nullopt);
        EXPECT_EQ(thread->dictationState(), continuing ? State::reviewing : State::idle);
        EXPECT_FALSE(thread->isContinuingDictation());
    }

    // A change while the hub transcribes drops its answer without a word.
    startPaired();
    openThread();
    hub.on("POST", u"/v1/thread/dictate"_s)
        .reply(HubReply::json(QJsonObject{{u"origin"_s, u"studio"_s}, {u"thread"_s, u"t9"_s},
                                          {u"transcript"_s, u"late"_s}})
                   .held());
    thread->dictationPressBegan();
    advance(0.6);
    thread->dictationPressEnded();
    ASSERT_TRUE(hub.waitForHeld(1));
    runTask(model->forgetPairing(hubPairing()));
    hub.releaseHeld();
    // The answer is let through after the change and must have no effect: for 300 ms the state
    // stays at transcribing, and the placeholder is still there afterwards.
    EXPECT_FALSE(spinUntil([this] { return thread->dictationState() != State::transcribing; },
                           std::chrono::milliseconds(300)));
    EXPECT_EQ(thread->voice(), ThreadDictation::transcribingDraft());
    EXPECT_EQ(thread->dictationNotice(), std::nullopt);
}

}  // namespace
