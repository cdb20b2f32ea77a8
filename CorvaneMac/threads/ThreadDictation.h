#pragma once

#include "hub/MacThreadDictationResult.h"
#include "hub/ThreadMessage.h"
#include "platform/AsyncTask.h"
#include "speech/MacVoiceInputPrefs.h"
#include "talk/MacTalkPress.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class TalkHold;

// Where an open thread's dictation stands. Every change goes through the thread model's one
// transition step, and each state names the fields that hold in it:
// - idle: no recorder, no transcription, no draft;
// - asking: the microphone question is out; no recorder;
// - recording: the recorder and the listening beat run, and the time limit counts;
// - transcribing: the draft is the placeholder while the words are worked out;
// - countingDown: a draft with text and an automatic-send moment; the countdown runs;
// - countdownPaused: a draft with text whose countdown was stopped; it waits for the user;
// - reviewing: a draft with text that was never counting (automatic sending did not apply, or
//   the draft came back from a continuation or a send the hub wanted confirmed).
// A continuation ("Add more") passes through asking, recording and transcribing with its kept
// text aside and no draft shown.
enum class ThreadDictationState { idle, asking, recording, transcribing, countingDown, countdownPaused, reviewing };

// The rules of thread dictation that need no model.
namespace ThreadDictation {

// A recording shorter than this is dropped, seconds.
inline constexpr double ShortestRecording = 0.3;
// Larger audio is never transcribed, bytes.
inline constexpr qsizetype LargestClip = 4'000'000;
// A recording still running this long after it began is finished, seconds.
inline constexpr double TimeLimit = 60;
// How often the hub hears that the user is still talking, seconds.
inline constexpr double ListeningBeat = 45;
// How long the recogniser's final words are awaited, seconds.
inline constexpr double FinalWordsWait = 0.8;
// The countdown's length when none or no finite one is known, and its limits, seconds.
inline constexpr double DefaultCooldown = MacVoiceInputPrefs::DefaultCooldownSeconds;
inline constexpr double ShortestCooldown = MacVoiceInputPrefs::ShortestCooldownSeconds;
inline constexpr double LongestCooldown = MacVoiceInputPrefs::LongestCooldownSeconds;
// The length shown for a draft that does not count down, seconds.
inline constexpr double DraftCooldownWithoutCountdown = 2;

// The placeholder shown while the words are worked out.
VoiceDraft transcribingDraft();
// A continuation's kept text, back for review without a countdown.
VoiceDraft restoredDraft(const QString& text);
// The kept text of a continuation and the new words, cleaned, joined by one space; either alone
// when the other is empty.
QString combinedText(const std::optional<QString>& kept, const QString& transcript);
// `seconds` within the cooldown limits; the default when not finite.
double clampedCooldown(double seconds);
// The state a draft (or none) stands for once no recorder, question or transcription runs.
ThreadDictationState reviewStateOf(const std::optional<VoiceDraft>& voice);

}  // namespace ThreadDictation

// The dictation's own bookkeeping inside the thread model. The recorder and the published
// fields stay on the model.
struct ThreadDictationWork {
    ThreadDictationState state = ThreadDictationState::idle;
    // Raised by every cancel; each asynchronous step compares it before it changes anything.
    qint64 generation = 0;
    // The microphone question or the transcription.
    std::optional<AsyncTask> task;
    std::optional<AsyncTask> countdownTask;
    // The recording's time limit.
    std::optional<AsyncTask> timerTask;
    // The microphone opening, until the recorder runs or could not start.
    std::optional<AsyncTask> opening;
    // The listening beat, present exactly while recording.
    std::unique_ptr<TalkHold> hold;
    MacTalkPress press;
    bool buttonHeld = false;
    // The draft being continued, kept while the new speech is recorded and transcribed.
    std::optional<QString> continuationPrefix;
};
