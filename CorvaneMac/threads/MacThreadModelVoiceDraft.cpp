// An open thread's voice draft: transcribing a recording on this computer or by the hub, building
// the draft, the automatic-send countdown, and sending, editing, discarding and pausing the draft.

#include "threads/MacThreadModel.h"

#include "hub/DisplayText.h"
#include "hub/HubError.h"
#include "live/HubFailureKind.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "speech/MacLiveAudioRecorder.h"
#include "speech/MacLocalSTTManager.h"
#include "speech/MacVoiceInputPrefs.h"
#include "talk/MacTalkConnection.h"
#include "threads/detail/FailureKinds.h"

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;
using State = ThreadDictationState;

namespace {

// Turns a finished recording into a voice draft and carries that draft to sending.
// transcribeDictation packs what the work needs into a job; runTranscription tries the local
// transcriber, then the hub, and passes the outcome to applyDictationResult or failTranscription.
// A draft that qualifies gets a countdown, which ends in sendVoice or in a pause; sending goes on
// through sendText as a voice message. m_dictation.generation ties a task to its dictation, so
// results that arrive for an older one are dropped.
const QString Borderline = u"borderline"_s;

// The failure must not be null: an exception pointer can be inspected only by rethrowing it, and
// rethrowing a null one is undefined. Kind, status and message must all match, so a 403 with
// another message is an ordinary failure.
bool isRejectedSpeaker(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HubError& error) {
        return error.kind() == HubError::Kind::http && error.status() == 403 && error.message() == u"rejected_speaker"_s;
    } catch (...) {
        return false;
    }
}

}  // namespace

// What one transcription keeps from the moment it began.
struct MacThreadModel::Transcription {
    std::shared_ptr<MacTalkConnection> connection;
    qint64 generation = 0;
    SessionCard card;
    MacLiveAudioRecorder::Target target;  // language, hints and session names
    bool voiceprintEnrolled = false;
    QByteArray audio;
    QList<float> samples;
    QString words;
    std::unique_ptr<MacTalkRecording> recorder;  // stopped; asked for its final words

    // False once another dictation has begun or the pairing has changed; either way the result no
    // longer belongs in this thread's draft.
    bool stillCurrent(const MacThreadModel& model) const
    {
        return model.m_dictation.generation == generation && model.stillPaired();
    }
};

// Takes over the recording and its stopped recorder. If the pairing has gone, the audio is dropped
// and the text kept from a continued draft is brought back.
void MacThreadModel::transcribeDictation(QByteArray audio, QList<float> samples, QString words,
                                         std::unique_ptr<MacTalkRecording> finished)
{
    if (!stillPaired() || !m_hub->client()) {
        restoreContinuation();
        setDictationNotice(localized("Pairing changed. Nothing was sent."));
        enterDictationState(ThreadDictation::reviewStateOf(m_voice));
        return;
    }
    // Shared because the task's closure and the coroutine both hold it; it also keeps the recorder
    // alive while its final words are awaited.
    auto job = std::make_shared<Transcription>();
    job->connection = std::make_shared<MacTalkConnection>(*m_hub, *m_hub->client());
    job->generation = m_dictation.generation;
    job->card = m_card;
    job->target = MacLiveAudioRecorder::Target::of(m_hub, m_card.displayName());
    job->voiceprintEnrolled = m_hub->voiceprintEnrolled();
    job->audio = std::move(audio);
    job->samples = std::move(samples);
    job->words = std::move(words);
    job->recorder = std::move(finished);
    // This placeholder has no text yet, which is how discardVoice tells it from a finished draft
    // and sendVoice knows to leave it alone.
    setVoice(ThreadDictation::transcribingDraft());
    enterDictationState(State::transcribing);
    // At most a finished microphone question is replaced here.
    m_dictation.task = AsyncTask::start("thread dictation", [self = QPointer(this), job](CancelToken token) {
        return runTranscription(self, job, std::move(token));
    });
}

// Runs without relying on the model's lifetime: self is a QPointer checked after each wait, and
// what the work needs from the start of the dictation is in the job.
QCoro::Task<> MacThreadModel::runTranscription(QPointer<MacThreadModel> self, std::shared_ptr<Transcription> job,
                                               CancelToken token)
{
    const MacTalkRecording::FinalTranscript finalWords =
        co_await job->recorder->finalTranscript(job->words, ThreadDictation::FinalWordsWait);
    if (!self || self->m_dictation.generation != job->generation)
        co_return;
    std::optional<MacLocalTranscript> local;
    if (MacLocalSTTManager* localSTT = self->m_localSTT) {
        // Empty final words are passed as no words at all, so the transcriber can tell the two
        // cases apart.
        MacLocalSTTManager::Capture capture{job->samples,
                                            finalWords.text.isEmpty() ? std::nullopt : std::optional(finalWords.text),
                                            finalWords.reachedFinal,
                                            job->target.language,
                                            job->target.hints,
                                            job->voiceprintEnrolled,
                                            job->card.displayName(),
                                            job->target.sessionNames};
        local = co_await localSTT->transcribe(std::move(capture), token);
    }
    if (!self)
        co_return;
    // Any local transcript ends the work here. If it has gone stale it is dropped, not followed by
    // a hub request; the hub is asked only when there is no local transcript.
    if (local) {
        if (job->stillCurrent(*self))
            self->applyDictationResult(self->localResult(*local, job->card, job->target.language));
        co_return;
    }
    std::optional<MacThreadDictationResult> result;
    std::exception_ptr failure;
    try {
        // The hub's answer comes back even to a cancelled task; the generation decides.
        result = co_await job->connection->dictate(job->audio, ThreadRef{job->card.origin, job->card.thread},
                                                   job->target.language, std::make_shared<MacDeliveryKey>(), token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !job->stillCurrent(*self))
        co_return;
    if (result)
        self->applyDictationResult(*result);
    else if (!isCancellation(failure))
        self->failTranscription(failure);
}

// Puts a local transcript into the shape of a hub result, so that applyDictationResult handles
// both alike. The risk flags come from the shell command check alone. Verification is "off", which
// is not borderline and so does not hold back an automatic send.
MacThreadDictationResult MacThreadModel::localResult(const MacLocalTranscript& local, const SessionCard& card,
                                                     const std::optional<QString>& language) const
{
    MacThreadDictationResult result;
    result.origin = card.origin;
    result.thread = card.thread;
    result.transcript = local.text;
    result.language = language;
    result.verification = u"off"_s;
    result.uncertain = local.uncertain;
    result.risky = looksLikeShellCommand(local.text);
    result.tripwireRisky = result.risky;
    result.autoSendVoice = m_hub ? m_hub->autoSendVoice() : std::nullopt;
    result.cooldownSeconds = m_hub ? std::optional(m_hub->voiceCooldownSeconds()) : std::nullopt;
    return result;
}

// A voice the hub's speaker check refused ends the whole dictation without a word; any other
// failure brings a continuation's kept text back with the reason.
void MacThreadModel::failTranscription(const std::exception_ptr& failure)
{
    if (isRejectedSpeaker(failure)) {
        cancelVoice();
        return;
    }
    setVoiceOutcome(takeContinuation(), hubFailureText(failure));
}

void MacThreadModel::applyDictationResult(const MacThreadDictationResult& result)
{
    // Taken out and cleared in one step, so the kept text is joined to this result only and not to
    // a later one.
    const std::optional<QString> kept = std::exchange(m_dictation.continuationPrefix, std::nullopt);
    setIsContinuingDictation(false);
    setLivePartial(QString());
    const QString text = ThreadDictation::combinedText(kept, result.transcript);
    if (text.isEmpty()) {
        setVoiceOutcome(std::nullopt, localized("Didn\u2019t catch that."));
        return;
    }
    VoiceDraft draft;
    draft.text = text;
    // The command check runs on the joined text, not just the new words, since the kept part and
    // the new part may form a command only together. A tripwire hit also makes the draft risky on
    // the next line, so tripwireRisky never stands without risky.
    draft.tripwireRisky = result.tripwireRisky || looksLikeShellCommand(text) || result.verification == Borderline;
    draft.risky = result.risky || draft.tripwireRisky;
    draft.uncertain = result.uncertain;
    draft.verification = result.verification;
    draft.cooldownTotal = dictationCooldown(result);
    // The end time is set only for a draft that may send itself; a cooldown of 2.5 seconds puts it
    // 2500 ms from now.
    if (automaticSendApplies(result, draft.tripwireRisky, draft.risky))
        draft.ends = m_voiceHooks.now().addMSecs(std::llround(draft.cooldownTotal * 1000));
    // Copied first, because the draft is moved from on the next line. The countdown starts only
    // after the draft is in m_voice, where countdownMaySend will compare its text and end time.
    const std::optional<QDateTime> ends = draft.ends;
    setVoiceOutcome(std::move(draft), std::nullopt);
    if (ends)
        startVoiceCountdown(text, *ends, m_voice->cooldownTotal);
}

// The result's own policy comes first and the hub's setting second; with neither, the answer is
// no. One mark of doubt, a staged photo, a hidden panel or a running screen reader is enough to
// leave the draft to the user.
bool MacThreadModel::automaticSendApplies(const MacThreadDictationResult& result, bool tripwire, bool risky) const
{
    const std::optional<bool> policy = result.autoSendVoice ? result.autoSendVoice
                                       : m_hub                ? m_hub->autoSendVoice()
                                                              : std::nullopt;
    return policy.value_or(false) && !tripwire && !risky && !result.uncertain && result.verification != Borderline
        && m_stagedPhotos.isEmpty() && canReply() && captureIsAllowed() && panelIsVisible() && !m_voiceHooks.voiceOver();
}

// The hub's suggestion gives way to a countdown the user set on this computer.
double MacThreadModel::dictationCooldown(const MacThreadDictationResult& result) const
{
    double seconds = ThreadDictation::DefaultCooldown;
    // A suggestion in the result goes through the local preferences, or is used as it is when
    // there are none. Without a suggestion the hub's value applies, and without a hub the default.
    // Whatever the source, the value is clamped.
    if (result.cooldownSeconds)
        seconds = m_voicePrefs ? m_voicePrefs->effectiveCooldownSeconds(result.cooldownSeconds) : *result.cooldownSeconds;
    else if (m_hub)
        seconds = m_hub->voiceCooldownSeconds();
    return ThreadDictation::clampedCooldown(seconds);
}

void MacThreadModel::setVoiceOutcome(std::optional<VoiceDraft> draft, std::optional<QString> notice)
{
    m_dictation.task.reset();  // finished: forgotten, not cancelled
    // The draft has to be in place first, because the review state entered below is derived from
    // m_voice, and the announcement comes last so that it describes the new state.
    setVoice(std::move(draft));
    setDictationNotice(std::move(notice));
    enterDictationState(ThreadDictation::reviewStateOf(m_voice));
    announceDictationState();
}

// Does nothing when no countdown runs. It is also reached from inside a countdown that has
// finished waiting, through sendVoice or pauseVoiceCountdown; runCountdown no longer looks at its
// token by then.
void MacThreadModel::cancelCountdown()
{
    if (m_dictation.countdownTask)
        m_dictation.countdownTask->cancel();
    m_dictation.countdownTask.reset();
}

// The previous countdown is cancelled first, so at most one is live.
void MacThreadModel::startVoiceCountdown(QString text, QDateTime ends, double cooldown)
{
    cancelCountdown();
    m_dictation.countdownTask = AsyncTask::start(
        "voice countdown", [self = QPointer(this), text, ends, cooldown, generation = m_dictation.generation](CancelToken token) {
            return runCountdown(self, text, ends, cooldown, generation, std::move(token));
        });
}

QCoro::Task<> MacThreadModel::runCountdown(QPointer<MacThreadModel> self, QString text, QDateTime ends,
                                           double cooldown, qint64 generation, CancelToken token)
{
    if (!self)
        co_return;
    const auto wait = self->m_voiceHooks.waitForVoiceCooldown;  // kept while it waits
    co_await wait(cooldown, token);  // a cancelled wait ends the countdown without effect
    if (!self || token.isCancelled())
        co_return;
    // A newer dictation or a changed draft stops the automatic send here, even though the wait
    // itself ran to its end.
    if (self->m_dictation.generation == generation && self->countdownMaySend(text, ends))
        self->sendVoice(true);
    else
        self->pauseVoiceCountdown();  // the draft waits for the user
}

// Repeats the tests made when the countdown began, because they can change while it runs: a photo
// staged one second into a two second wait blocks the send. Text and end time serve to recognise
// the draft; the end time is not compared with the clock.
bool MacThreadModel::countdownMaySend(const QString& text, const QDateTime& ends) const
{
    if (!stillPaired() || !m_voice || m_voice->ends != ends || m_voice->text != text)
        return false;
    if (m_voice->risky || m_voice->tripwireRisky || m_voice->uncertain || m_voice->verification == Borderline
        || looksLikeShellCommand(text))
        return false;
    return m_stagedPhotos.isEmpty() && canReply() && captureIsAllowed() && panelIsVisible() && !m_voiceHooks.voiceOver();
}

// Sends the draft by hand or from the countdown. If the message is empty or the thread takes no
// reply, the draft stays but its countdown is over.
void MacThreadModel::sendVoice(bool automatic)
{
    cancelCountdown();
    if (!m_voice || !m_voice->text)
        return;
    const QString message = trimmedWhiteSpaceAndNewlines(sanitizedDisplayText(*m_voice->text));
    if (message.isEmpty() || !canReply())
        return;
    // Checked again on the cleaned message, which can differ from the text that countdownMaySend
    // looked at.
    if (automatic
        && (m_voice->risky || m_voice->tripwireRisky || m_voice->uncertain || looksLikeShellCommand(message))) {
        pauseVoiceCountdown();
        return;
    }
    // Sending a risky draft by hand, after the card warned, is its confirmation.
    const bool confirmed = !automatic && m_voice->risky;
    // Cleared before sending: deliverText returns an unconfirmed message to review only when no
    // voice draft is held.
    setVoice(std::nullopt);
    enterDictationState(State::idle);
    sendText(message, u"voice"_s, confirmed);
}

// Moves the words into the text draft, replacing what is there. A placeholder without text is left
// as it is.
void MacThreadModel::editVoiceDraft()
{
    cancelCountdown();
    if (!m_voice || !m_voice->text)
        return;
    const QString text = *m_voice->text;
    setVoice(std::nullopt);
    setDraft(text);
    setDictationNotice(std::nullopt);
    enterDictationState(State::idle);
}

void MacThreadModel::discardVoice()
{
    // Cancel on the placeholder means the words are not wanted: their transcription goes too.
    if (m_voice && !m_voice->text) {
        cancelVoice();
        return;
    }
    cancelCountdown();
    // Without this, the discarded words would be joined to the result of a recording that is still
    // going.
    m_dictation.continuationPrefix.reset();
    setIsContinuingDictation(false);
    setVoice(std::nullopt);
    setDictationNotice(std::nullopt);
    // A recording or a microphone question goes on, now as a dictation of its own.
    if (m_dictation.state != State::recording && m_dictation.state != State::asking)
        enterDictationState(State::idle);
}

// A paused countdown never resumes by itself.
void MacThreadModel::pauseVoiceCountdown()
{
    cancelCountdown();
    // With no end time there is nothing to pause, so a repeated call changes and announces
    // nothing.
    if (!m_voice || !m_voice->ends)
        return;
    VoiceDraft paused = *m_voice;
    // Clearing the end time also makes countdownMaySend refuse the draft, since it no longer
    // matches the time the countdown was started with.
    paused.ends.reset();
    paused.countdownPaused = true;
    setVoice(std::move(paused));
    enterDictationState(State::countdownPaused);
    announceDictationState();
}
