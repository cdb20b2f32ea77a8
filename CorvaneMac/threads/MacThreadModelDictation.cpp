// An open thread's dictation up to the end of its recording: the press rules of the dictation
// button, the refusals, the microphone question, the recorder with its live level, partial words,
// listening beat and time limit, finishing or dropping a recording, and cancelling everything.

#include "threads/MacThreadModel.h"

#include "live/MacHubModel.h"
#include "platform/Sleeper.h"
#include "platform/StringTable.h"
#include "talk/LiveLevelGate.h"
#include "talk/MacPushToTalk.h"
#include "talk/MacTalkConnection.h"
#include "talk/TalkHold.h"
#include "threads/detail/Publish.h"

#include <utility>

using State = ThreadDictationState;

void MacThreadModel::enterDictationState(ThreadDictationState state)
{
    publish(*this, m_dictation.state, state, &MacThreadModel::dictationStateChanged);
}

bool MacThreadModel::stillPaired() const
{
    return m_hub && m_hub->pairingGeneration() == m_bornGeneration;
}

// A refused press returns before anything is stored, so it changes neither the held flag nor the
// press record. An accepted one marks a running recording as held, continues a draft that has
// text, or starts a fresh dictation.
void MacThreadModel::dictationPressBegan()
{
    const double now = m_voiceHooks.monotonicNow();
    MacTalkPress& press = m_dictation.press;
    if (!press.acceptsPress(now))
        return;
    const bool recording = m_recorder != nullptr;
    // Whether a recording was already running is noted before one is started below, so that the
    // release can tell a tap that opened a recording from a press made during one.
    press.down = MacTalkPress::Down{MacTalkInput::primary, now, recording};
    press.lastDown = now;
    m_dictation.buttonHeld = true;
    if (recording) {
        m_recorder->setHeld(true);  // its release finishes the recording
        return;
    }
    if (m_voice && m_voice->text)
        continueVoiceDraft();
    else
        startDictation();
}

// The held flag drops before any check, because a recorder still being opened is not in m_recorder
// yet and picks the flag up afterwards.
void MacThreadModel::dictationPressEnded()
{
    m_dictation.buttonHeld = false;
    if (m_recorder)
        m_recorder->setHeld(false);
    const double now = m_voiceHooks.monotonicNow();
    MacTalkPress& press = m_dictation.press;
    // Finishing clears the press record, so a release that comes after the time limit has ended
    // the recording stops here.
    if (!press.down || press.down->input != MacTalkInput::primary)
        return;
    const MacTalkPress::Down held = *std::exchange(press.down, std::nullopt);
    press.lastRelease = MacTalkPress::Release{MacTalkInput::primary, now};
    // A tap that started the recording leaves it running hands-free.
    if (MacTalkPress::releaseFinishes(held, now) && m_recorder)
        finishDictation();
}

void MacThreadModel::startDictation()
{
    if (!canReply() || m_voice || m_recorder || microphoneOpening() || !stillPaired())
        return;
    // The press that sent a voice message must not open the next dictation.
    if (MacTalkPress::insidePostSendGuard(m_lastVoiceSentAt, m_voiceHooks.monotonicNow(),
                                          m_voiceHooks.postSendGuardDuration))
        return;
    if (!captureIsAllowed()) {
        setDictationNotice(MacPushToTalk::unlockNotice());
        return;
    }
    switch (m_voiceHooks.mic()) {
    case TalkRecorder::Mic::granted:
        beginRecording();
        break;
    case TalkRecorder::Mic::denied:
        setDictationNotice(MacPushToTalk::microphonePermissionNotice());
        break;
    case TalkRecorder::Mic::undetermined:
        requestMicrophoneAccess();
        break;
    }
}

// Sets the draft's text aside in continuationPrefix and clears the draft while the microphone is
// opened. A refused microphone or a failed start brings it back through restoreContinuation.
void MacThreadModel::continueVoiceDraft()
{
    if (!canReply() || m_recorder || microphoneOpening())
        return;
    if (!m_voice || !m_voice->text || m_voice->text->isEmpty() || !stillPaired())
        return;
    if (!captureIsAllowed()) {
        setDictationNotice(MacPushToTalk::unlockNotice());  // the draft stays under review
        return;
    }
    pauseVoiceCountdown();
    m_dictation.continuationPrefix = *m_voice->text;
    setIsContinuingDictation(true);
    setVoice(std::nullopt);
    switch (m_voiceHooks.mic()) {
    case TalkRecorder::Mic::granted:
        beginRecording();
        break;
    case TalkRecorder::Mic::undetermined:
        requestMicrophoneAccess();
        break;
    case TalkRecorder::Mic::denied:
        // The draft goes back first because reviewStateOf works out the state from m_voice.
        restoreContinuation();
        setDictationNotice(MacPushToTalk::microphonePermissionNotice());
        enterDictationState(ThreadDictation::reviewStateOf(m_voice));
        break;
    }
}

void MacThreadModel::requestMicrophoneAccess()
{
    const qint64 pairingGeneration = m_hub ? m_hub->pairingGeneration() : m_bornGeneration;
    if (m_dictation.task)
        m_dictation.task->cancel();
    enterDictationState(State::asking);
    m_dictation.task = AsyncTask::start(
        "dictation microphone question", [self = QPointer(this), pairingGeneration](CancelToken token) {
            return askForMicrophone(self, pairingGeneration, std::move(token));
        });
}

QCoro::Task<> MacThreadModel::askForMicrophone(QPointer<MacThreadModel> self, qint64 pairingGeneration,
                                               CancelToken token)
{
    if (!self)
        co_return;
    const auto ask = self->m_voiceHooks.requestMicrophone;  // kept while its question runs
    const bool granted = co_await ask();
    // The model may have been destroyed, the dictation cancelled or the pairing changed while the
    // question was open. self is tested first since the other checks read through it; a late
    // answer then neither records nor shows a notice.
    if (!self || token.isCancelled() || !self->m_hub || self->m_hub->pairingGeneration() != pairingGeneration)
        co_return;
    if (granted) {
        self->beginRecording();
        co_return;
    }
    self->restoreContinuation();
    self->setDictationNotice(MacPushToTalk::microphonePermissionNotice());
    self->enterDictationState(ThreadDictation::reviewStateOf(self->m_voice));
}

bool MacThreadModel::microphoneOpening() const
{
    // The task stays in its slot after it ends, so a filled slot alone does not mean the
    // microphone is still opening.
    return m_dictation.opening && !m_dictation.opening->isFinished();
}

// Runs either straight from a press or after the microphone question, so pairing and capture
// permission are checked again here: both may have changed while the user was answering.
void MacThreadModel::beginRecording()
{
    if (m_recorder || microphoneOpening())
        return;
    if (!stillPaired() || !captureIsAllowed()) {
        // Nothing records: a continuation's text comes back rather than staying hidden.
        restoreContinuation();
        enterDictationState(ThreadDictation::reviewStateOf(m_voice));
        return;
    }
    std::unique_ptr<MacTalkRecording> recorder = m_voiceHooks.makeRecorder();
    setLiveLevel(0);
    setLivePartial(QString());
    if (!recorder) {
        recorderOpened(nullptr, false);
        return;
    }
    // Released already (after the microphone question, say): the recording runs hands-free.
    recorder->setHeld(m_dictation.buttonHeld);
    // The handlers go in before the recorder is moved into the opening task, so they are in place
    // when it starts.
    installDictationHandlers(*recorder);
    // The sound server may take its time to open the microphone; nothing waits for it here.
    auto open = [self = QPointer(this), recorder = std::move(recorder), generation = m_dictation.generation,
                 held = m_dictation.buttonHeld](CancelToken token) mutable {
        return openRecorder(self, std::move(recorder), generation, held, std::move(token));
    };
    m_dictation.opening = AsyncTask::startNow("dictation microphone", std::move(open));
}

// Owns the recorder until the microphone is open; m_recorder stays empty meanwhile, so presses and
// releases reach only buttonHeld. For example, if held was true and the button goes up before the
// start completes, buttonHeld is false and differs from held, so the recorder gets setHeld(false)
// before it is handed over and the recording runs hands-free.
QCoro::Task<> MacThreadModel::openRecorder(QPointer<MacThreadModel> self, std::unique_ptr<MacTalkRecording> recorder,
                                           qint64 generation, bool held, CancelToken token)
{
    const bool started = co_await recorder->startOrCancel(token);
    // cancelVoice raises the generation, so an opening begun at generation 4 is stale once the
    // counter reads 5. A recorder that did start is cancelled here, as this coroutine is its only
    // owner; one that did not is simply destroyed with it.
    if (!self || token.isCancelled() || self->m_dictation.generation != generation) {
        if (started)
            recorder->cancel();
        co_return;
    }
    // The button may have gone up or down while the microphone opened.
    if (started && self->m_dictation.buttonHeld != held)
        recorder->setHeld(self->m_dictation.buttonHeld);
    self->recorderOpened(std::move(recorder), started);
}

void MacThreadModel::recorderOpened(std::unique_ptr<MacTalkRecording> recorder, bool started)
{
    if (!started) {
        restoreContinuation();
        setDictationNotice(localized("Couldn\u2019t start the microphone."));
        enterDictationState(ThreadDictation::reviewStateOf(m_voice));
        return;
    }
    setRecorder(std::move(recorder));
    enterDictationState(State::recording);
    announceDictationState();
    m_dictation.hold = makeListeningBeat();
    m_dictation.hold->start();
    setDictationNotice(std::nullopt);
    // A timer left from an earlier recording could otherwise end this one ahead of its own limit.
    if (m_dictation.timerTask)
        m_dictation.timerTask->cancel();
    m_dictation.timerTask = AsyncTask::start("dictation time limit", [self = QPointer(this)](CancelToken token) {
        return limitRecording(self, std::move(token));
    });
}

// Each handler holds a weak pointer, so a call arriving after the model is gone does nothing. The
// level gate sits behind a shared pointer so that copies of the handler use one gate.
void MacThreadModel::installDictationHandlers(MacTalkRecording& recorder)
{
    const QPointer<MacThreadModel> self(this);
    auto onLevel = [self, gate = std::make_shared<LiveLevelGate>()](double level) {
        if (self && gate->admit(level, self->m_liveLevel, self->m_voiceHooks.monotonicNow()))
            self->setLiveLevel(level);
    };
    auto onPartial = [self](const QString& partial) {
        if (self)
            self->setLivePartial(partial);
    };
    // The end of speech finishes a recording only while the button is up.
    auto onAutoStop = [self] {
        if (self && self->m_recorder && !self->m_dictation.buttonHeld)
            self->finishDictation();
    };
    recorder.setHandlers(std::move(onLevel), std::move(onPartial), std::move(onAutoStop));
}

namespace {

// Tells the hub whether the user is talking, through the pairing the thread was opened in; nothing
// once that pairing is gone.
QCoro::Task<> reportListening(QPointer<MacHubModel> hub, qint64 bornGeneration, bool on,
                              std::optional<SessionCard> answered, CancelToken token)
{
    if (!hub || hub->pairingGeneration() != bornGeneration || !hub->client())
        co_return;
    MacTalkConnection connection(*hub, *hub->client());
    co_await connection.setListening(on, std::move(answered), std::move(token));
}

}  // namespace

// The sender captures the hub and the generation rather than the model, so the closing report does
// not depend on the model still existing.
std::unique_ptr<TalkHold> MacThreadModel::makeListeningBeat()
{
    auto send = [hub = m_hub, generation = m_bornGeneration](bool on, std::optional<SessionCard> answered,
                                                             CancelToken token) {
        return reportListening(hub, generation, on, std::move(answered), std::move(token));
    };
    return std::make_unique<TalkHold>(std::move(send), m_voiceSleeper, ThreadDictation::ListeningBeat);
}

QCoro::Task<> MacThreadModel::limitRecording(QPointer<MacThreadModel> self, CancelToken token)
{
    if (!self)
        co_return;
    Sleeper& sleeper = self->m_voiceSleeper;  // outlives every model
    co_await sleeper.sleep(Sleeper::Seconds(ThreadDictation::TimeLimit), token);
    if (self && !token.isCancelled() && self->m_recorder)
        self->finishDictation();
}

// Reached from a release, the end of speech and the time limit. Whichever comes first moves the
// recorder out of m_recorder, so a later one returns at the first check. Clips that are too short,
// empty or too large are dropped; the others go on to transcription.
void MacThreadModel::finishDictation()
{
    if (!m_recorder)
        return;
    if (m_dictation.timerTask) {
        m_dictation.timerTask->cancel();
        m_dictation.timerTask.reset();
    }
    m_dictation.press.down.reset();
    m_dictation.buttonHeld = false;
    // Moved out directly because the recorder is still needed below, which setRecorder(nullptr)
    // would not allow; the change signals are therefore emitted by hand.
    std::unique_ptr<MacTalkRecording> recorder = std::move(m_recorder);
    Q_EMIT recorderChanged();
    Q_EMIT changed();
    announceDictationState();
    if (m_dictation.hold) {
        m_dictation.hold->stop();
        m_dictation.hold.reset();  // its last report still goes out
    }
    if (recorder->elapsed() < ThreadDictation::ShortestRecording) {
        recorder->cancel();
        setLiveLevel(0);
        // With a continuation there is earlier text to show again, so the notice is set only when
        // nothing came back.
        if (!restoreContinuation())
            setDictationNotice(localized("That was too short. Nothing was sent."));
        enterDictationState(ThreadDictation::reviewStateOf(m_voice));
        return;
    }
    QList<float> samples = recorder->samples();
    QString words = recorder->partialTranscript();
    if (words.isEmpty())
        words = m_livePartial;
    setLiveLevel(0);
    const std::optional<QByteArray> audio = recorder->stop();
    // A clip of exactly LargestClip bytes is still accepted; one byte more is refused just like an
    // empty one.
    if (!audio || audio->isEmpty() || audio->size() > ThreadDictation::LargestClip) {
        if (!restoreContinuation())
            setDictationNotice(localized("Couldn\u2019t use that recording. Try again."));
        enterDictationState(ThreadDictation::reviewStateOf(m_voice));
        return;
    }
    // The continuation prefix is left in place on this path, so the earlier text is still there
    // when transcription takes over the recorder.
    transcribeDictation(*audio, std::move(samples), std::move(words), std::move(recorder));
}

// Empties the prefix as it reads it, so a second call returns nothing and the same text cannot be
// restored twice. The continuing flag goes down whether or not there was a prefix.
std::optional<VoiceDraft> MacThreadModel::takeContinuation()
{
    const std::optional<QString> kept = std::exchange(m_dictation.continuationPrefix, std::nullopt);
    setIsContinuingDictation(false);
    if (!kept)
        return std::nullopt;
    return ThreadDictation::restoredDraft(*kept);
}

bool MacThreadModel::restoreContinuation()
{
    std::optional<VoiceDraft> draft = takeContinuation();
    if (!draft)
        return false;
    setVoice(std::move(draft));
    return true;
}

// Drops the text set aside for a continuation as well, rather than restoring it. The generation is
// raised and the tasks are cancelled before the recorder is touched, so a suspended step that
// resumes later finds itself out of date.
void MacThreadModel::cancelVoice()
{
    ++m_dictation.generation;
    for (std::optional<AsyncTask>* task :
         {&m_dictation.task, &m_dictation.countdownTask, &m_dictation.timerTask, &m_dictation.opening}) {
        if (*task)
            (*task)->cancel();
        // An empty opening slot makes microphoneOpening false at once, so a new dictation need not
        // wait for the cancelled opening to wind down.
        task->reset();
    }
    m_dictation.press.down.reset();
    m_dictation.buttonHeld = false;
    m_dictation.continuationPrefix.reset();
    setIsContinuingDictation(false);
    if (m_recorder)
        m_recorder->cancel();
    setRecorder(nullptr);
    if (m_dictation.hold) {
        m_dictation.hold->stop();
        m_dictation.hold.reset();
    }
    setLiveLevel(0);
    setLivePartial(QString());
    setVoice(std::nullopt);
    setDictationNotice(std::nullopt);
    enterDictationState(State::idle);
    announceDictationState();
}
