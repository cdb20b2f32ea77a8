// The capture lifecycle: opening the microphone, the live level and partial text, the listening
// beat, the one-second ticker with its automatic finish, and the checks of a finished clip.

#include "talk/MacPushToTalk.h"

#include "live/HubFailureKind.h"
#include "platform/Clock.h"
#include "platform/Sleeper.h"
#include "platform/StringTable.h"
#include "talk/TalkHold.h"

#include <exception>

void MacPushToTalk::beginRecording()
{
    if (m_phase != Phase::opening)
        return;
    if (!m_hooks.captureIsAllowed()) {
        refuseLocked();
        return;
    }
    // Until a surface shows the capture, or while the pairing has changed, it stays opening.
    if (!m_hooks.captureIsVisible())
        return;
    if (m_opening && !m_opening->isFinished())
        return;
    if (!currentHub())
        return;
    const bool recipientGone = m_lockedRecipient ? !matchingEligibleRecipient(*m_lockedRecipient)
                                                 : eligibleRecipients().isEmpty();
    if (recipientGone) {
        noticeStep(localized("No available destination."));
        return;
    }
    std::unique_ptr<MacTalkRecording> recorder = m_hooks.makeRecorder();
    publish(m_liveLevel, 0.0, &MacPushToTalk::liveLevelChanged);
    publish(m_livePartial, QString(), &MacPushToTalk::livePartialChanged);
    if (!recorder) {
        noticeStep(localized("Couldn\u2019t start the microphone."));
        return;
    }
    recorder->setHeld(m_isButtonHeld);
    installRecorderHandlers(*recorder);
    // The sound server may take its time to open the microphone; nothing waits for it here. A
    // microphone that opens at once records before this returns.
    auto open = [self = QPointer(this), recorder = std::move(recorder), generation = m_generation,
                 held = m_isButtonHeld](CancelToken token) mutable {
        return openRecorder(self, std::move(recorder), generation, held, std::move(token));
    };
    m_opening = AsyncTask::startNow("talk microphone", std::move(open));
}

QCoro::Task<> MacPushToTalk::openRecorder(QPointer<MacPushToTalk> self, std::unique_ptr<MacTalkRecording> recorder,
                                          qint64 generation, bool held, CancelToken token)
{
    const bool started = co_await recorder->startOrCancel(token);
    if (!self || token.isCancelled() || self->m_generation != generation) {
        if (started)
            recorder->cancel();
        co_return;
    }
    // The talk key may have gone up or down while the microphone opened.
    if (started && self->m_isButtonHeld != held)
        recorder->setHeld(self->m_isButtonHeld);
    self->recorderOpened(std::move(recorder), started);
}

void MacPushToTalk::recorderOpened(std::unique_ptr<MacTalkRecording> recorder, bool started)
{
    // Moved on meanwhile without a cancel (a notice, the pairing): this recording is not wanted.
    const std::shared_ptr<MacTalkHub> hub = currentHub();
    if (m_phase != Phase::opening || !hub) {
        if (started)
            recorder->cancel();
        return;
    }
    if (!started) {
        noticeStep(localized("Couldn\u2019t start the microphone."));
        return;
    }
    m_recorder = std::move(recorder);
    startListeningBeat(hub);
    publish(m_elapsed, 0, &MacPushToTalk::elapsedChanged);
    setPhase(Phase::recording);
    if (m_pressuredHold) {
        finishRecording();
        return;
    }
    const double start = m_clock.continuous();
    m_timer = AsyncTask::start("talk recording ticker",
                               [self = QPointer(this), start, generation = m_generation](CancelToken token) {
                                   return tick(self, start, generation, std::move(token));
                               });
}

void MacPushToTalk::installRecorderHandlers(MacTalkRecording& recorder)
{
    const QPointer<MacPushToTalk> self(this);
    // One per capture.
    const auto gate = std::make_shared<LiveLevelGate>();
    auto onLevel = [self, gate](double level) {
        if (self && gate->admit(level, self->m_liveLevel, self->m_clock.uptime()))
            self->publish(self->m_liveLevel, level, &MacPushToTalk::liveLevelChanged);
    };
    auto onPartial = [self](const QString& text) {
        if (self)
            self->publish(self->m_livePartial, text, &MacPushToTalk::livePartialChanged);
    };
    // The end of speech finishes a capture only while the key is up.
    auto onAutoStop = [self] {
        if (self && self->m_phase == Phase::recording && !self->m_isButtonHeld)
            self->finishRecording();
    };
    recorder.setHandlers(std::move(onLevel), std::move(onPartial), std::move(onAutoStop));
}

void MacPushToTalk::startListeningBeat(const std::shared_ptr<MacTalkHub>& hub)
{
    if (!m_hold || m_holdPairing != hub->pairing()) {
        // The new beat's first report waits for the previous beat's last one; the previous beat is
        // dropped without another stop.
        const AsyncTask previousBeat = m_hold ? m_hold->tail() : AsyncTask();
        auto send = [self = QPointer(this), hub, previousBeat](bool on, std::optional<SessionCard> answered,
                                                               CancelToken token) {
            return reportListening(self, hub, previousBeat, on, std::move(answered), std::move(token));
        };
        m_hold = std::make_unique<TalkHold>(std::move(send), m_sleeper, ListeningBeatSeconds);
        m_holdPairing = hub->pairing();
    }
    m_hold->start();
}

namespace {

// How one listening report ended: its failure, none when it went through.
struct ListeningOutcome {
    std::exception_ptr failure;
};

// A cancellation passes.
QCoro::Task<ListeningOutcome> reportOnce(std::shared_ptr<MacTalkHub> hub, bool on, std::optional<SessionCard> answered,
                                         CancelToken token)
{
    ListeningOutcome outcome;
    try {
        co_await hub->setListening(on, std::move(answered), std::move(token));
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

}  // namespace

QCoro::Task<> MacPushToTalk::reportListening(QPointer<MacPushToTalk> self, std::shared_ptr<MacTalkHub> hub,
                                             AsyncTask previousBeat, bool on, std::optional<SessionCard> answered,
                                             CancelToken token)
{
    co_await previousBeat.whenFinished();
    // Reported only while the controller's client still goes to the beat's pairing.
    const auto stillPaired = [&self, &hub] {
        if (!self)
            return false;
        const std::shared_ptr<MacTalkHub> current = self->m_client();
        return current && current->pairing() == hub->pairing();
    };
    if (!stillPaired())
        co_return;
    const ListeningOutcome first = co_await reportOnce(hub, on, answered, token);
    if (!first.failure)
        co_return;
    // A lost "off" leaves the hub believing the user still talks: it is tried once more.
    if (on || !isRetryableHubError(first.failure) || !stillPaired())
        std::rethrow_exception(first.failure);
    const ListeningOutcome retry = co_await reportOnce(hub, false, answered, token);
    if (!retry.failure)
        co_return;
    if (isRetryableHubError(retry.failure) && self)
        self->m_hooks.releaseUnconfirmed(hub->pairing());
    std::rethrow_exception(retry.failure);
}

QCoro::Task<> MacPushToTalk::tick(QPointer<MacPushToTalk> self, double start, qint64 generation, CancelToken token)
{
    for (int count = 1; self; ++count) {
        // Absolute deadlines: a late wake-up does not delay the next second.
        const double wait = start + count - self->m_clock.continuous();
        Sleeper& sleeper = self->m_sleeper;
        co_await sleeper.sleep(Sleeper::Seconds(wait), token);
        if (!self || token.isCancelled() || self->m_generation != generation || self->m_phase != Phase::recording)
            co_return;
        if (self->m_hooks.captureIsAllowed()) {
            self->publish(self->m_elapsed, count, &MacPushToTalk::elapsedChanged);
            if (count == LongestRecordingSeconds) {
                self->finishRecording();
                co_return;
            }
        } else {
            self->refuseLocked();  // cancels the capture
            if (count == LongestRecordingSeconds)
                co_return;
        }
    }
}

void MacPushToTalk::finishRecording()
{
    if (m_phase != Phase::recording || !m_recorder)
        return;
    if (!m_hooks.captureIsAllowed()) {
        refuseLocked();
        return;
    }
    if (m_timer)
        m_timer->cancel();
    std::unique_ptr<MacTalkRecording> recorder = std::move(m_recorder);
    removeReleaseMonitor();
    m_pressState.down.reset();
    // Nothing of a dropped recording reaches the hub.
    if (recorder->elapsed() < ShortestRecording) {
        recorder->cancel();
        noticeStep(localized("That was too short. Nothing was sent."));
        return;
    }
    QList<float> samples = recorder->samples();
    QString partial = recorder->partialTranscript();
    if (partial.isEmpty())
        partial = m_livePartial;
    std::optional<QByteArray> clip = recorder->stop();
    if (!clip || clip->isEmpty() || clip->size() > LargestClip) {
        noticeStep(localized("Couldn\u2019t use that recording. Try again."));
        return;
    }
    publish(m_liveLevel, 0.0, &MacPushToTalk::liveLevelChanged);
    std::shared_ptr<MacTalkHub> hub = currentHub();
    if (!hub) {
        noticeStep(localized("Pairing changed. Nothing was sent."));
        return;
    }
    QStringList sessionNames;
    for (const SessionCard& card : m_hooks.eligibleSessions())
        sessionNames.append(card.displayName());
    const Pairing pairing = hub->pairing();
    Capture capture{std::move(recorder),
                    std::move(partial),
                    std::move(samples),
                    m_hooks.speechLanguage(),
                    m_hooks.sttHints(),
                    m_hooks.voiceprintEnrolled(),
                    m_lockedRecipient ? std::optional(m_lockedRecipient->displayName()) : std::nullopt,
                    std::move(sessionNames),
                    m_continuationPrefix,
                    std::move(hub),
                    m_captureHint,
                    std::move(*clip),
                    pairing};
    setPhase(Phase::thinking);
    m_work = AsyncTask::start(
        "talk capture",
        [self = QPointer(this), capture = std::move(capture), generation = m_generation](CancelToken token) mutable {
            return processCapture(self, std::move(capture), generation, std::move(token));
        });
}

bool MacPushToTalk::isCurrentCapture(qint64 generation, const CancelToken& token) const
{
    return m_generation == generation && !token.isCancelled() && currentHub();
}
