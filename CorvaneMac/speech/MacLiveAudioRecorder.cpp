/*
 * Runs one talk capture from start to transcript. start() connects a capture to a tap that fills
 * m_samples and feeds the optional preview; stop() ends the stream, returns the samples as WAV and
 * moves the preview to m_finishingPreview, where finalTranscript() waits for its last text. Levels
 * are queued from the capture thread to the main thread with a session number, so late ones can be
 * told apart. teardown() discards all of this and runs before each start, on cancel and on
 * destruction.
 */
#include "speech/MacLiveAudioRecorder.h"

#include "live/MacHubModel.h"
#include "platform/SpeechRecognizer.h"
#include "platform/TextHelpers.h"
#include "platform/SystemClock.h"
#include "speech/MacAppleSpeechPreview.h"
#include "speech/MacAudioTap.h"
#include "speech/MacCaptureEngineEvents.h"
#include "speech/MacVoiceInputPrefs.h"
#include "speech/WAVEncoding.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <exception>

MacLiveAudioRecorder::StartError::StartError(int code, QString description)
    : m_code(code)
    , m_description(std::move(description))
{
}

const char* MacLiveAudioRecorder::StartError::what() const noexcept
{
    return "the microphone capture could not start";
}

MacLiveAudioRecorder::Target MacLiveAudioRecorder::Target::of(const MacHubModel* hub, std::optional<QString> title)
{
    Target target;
    target.title = std::move(title);
    if (!hub)
        return target;
    target.language = hub->state() ? hub->state()->language : std::nullopt;
    target.hints = hub->sttHints();
    for (const SessionCard& card : hub->sessions()) {
        const QString name = trimmedWhiteSpace(card.name.value_or(QString()));
        target.sessionNames.append(name.isEmpty() ? card.label : name);
    }
    return target;
}

MacLiveAudioRecorder::MacLiveAudioRecorder(const MacVoiceInputPrefs& prefs, Target target, Services services,
                                           QObject* parent)
    : QObject(parent)
    , m_target(std::move(target))
    , m_services(std::move(services))
    , m_enableStreamingPreview(prefs.engine() != MacVoiceInputPrefs::STTEngine::hub)
    , m_enableHandsFreeVAD(prefs.handsFreeVADEnabled())
    , m_vad(prefs.handsFreeSilenceSeconds())
    , m_samples(std::make_shared<MacSampleBuffer>(SampleCap))
{
    // The fallback clock is owned here and m_services.clock points to it, so later code can use
    // the pointer without a null test.
    if (!m_services.clock) {
        m_ownClock = std::make_unique<SystemClock>();
        m_services.clock = m_ownClock.get();
    }
}

MacLiveAudioRecorder::~MacLiveAudioRecorder()
{
    teardown();
}

double MacLiveAudioRecorder::elapsed() const
{
    return m_startedAt ? m_services.clock->uptime() - *m_startedAt : 0;
}

QList<float> MacLiveAudioRecorder::samples() const
{
    return m_samples->copy();
}

QCoro::Task<> MacLiveAudioRecorder::start(CancelToken token)
{
    // Starting again discards the earlier samples and cancels both previews, which also releases a
    // caller still waiting in finalTranscript().
    teardown();
    resetDetector();
    std::unique_ptr<AudioCapture> capture = m_services.makeCapture ? m_services.makeCapture() : nullptr;
    const AudioStreamFormat format = capture ? capture->inputFormat(MacAudioConverter::Target) : AudioStreamFormat{};
    if (!format.isUsable())
        throw StartError(2, QStringLiteral("No active audio input."));

    const std::shared_ptr<MacAppleSpeechPreview> preview = m_enableStreamingPreview ? makePreview() : nullptr;
    const QPointer<MacLiveAudioRecorder> self(this);
    const quint64 session = ++m_session;
    auto tap = std::make_shared<MacAudioTap>(format, m_samples, preview ? preview->request() : nullptr,
                                             [self, session](double level, double duration) {
                                                 // The application object outlives every recorder; the pointer tells whether this one is gone.
                                                 QMetaObject::invokeMethod(
                                                     QCoreApplication::instance(),
                                                     [self, session, level, duration] {
                                                         if (self)
                                                             self->applyLevel(session, level, duration);
                                                     },
                                                     Qt::QueuedConnection);
                                             });
    // The preview began recognising when it was made, so leaving here has to cancel it.
    if (!tap->isValid()) {
        if (preview)
            preview->cancel();
        throw StartError(3, QStringLiteral("Couldn't configure audio format."));
    }

    AudioCapture::Handlers handlers;
    // The handler shares ownership of the tap, so the tap lives as long as the capture can still
    // deliver blocks.
    handlers.onBuffer = [tap](QByteArrayView frames) { tap->handle(frames); };
    handlers.onConfigurationChange = [self] {
        if (self && self->m_services.engineEvents)
            Q_EMIT self->m_services.engineEvents->configurationChanged();
    };
    // Held until after the try block so that a failed start and a vanished recorder share one
    // cleanup of the preview.
    std::exception_ptr failure;
    try {
        co_await capture->start(MacAudioConverter::Target, std::move(handlers), std::move(token));
    } catch (...) {
        failure = std::current_exception();
    }
    // The owner keeps this recorder while its start runs.
    if (failure || !self) {
        if (preview)
            preview->cancel();
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    // Members are set only once the capture runs, so a failed start leaves isRecording() false.
    // Levels handled before m_startedAt is set are dropped by applyLevel().
    m_capture = std::move(capture);
    m_tap = std::move(tap);
    m_preview = preview;
    m_startedAt = m_services.clock->uptime();
    m_autoStopFired = false;
}

std::shared_ptr<MacAppleSpeechPreview> MacLiveAudioRecorder::makePreview()
{
    // The target's own language wins over the one in the hints.
    const std::optional<QString> language =
        m_target.language ? m_target.language : (m_target.hints ? m_target.hints->language : std::nullopt);
    const std::shared_ptr<SpeechRecognizer> recognizer =
        m_services.makeRecognizer ? m_services.makeRecognizer(previewLocale(language)) : nullptr;
    if (!recognizer)
        return nullptr;
    const HeardAsCorrections heardAs = m_target.hints ? m_target.hints->heardAs : HeardAsCorrections();
    const QPointer<MacLiveAudioRecorder> self(this);
    return std::make_shared<MacAppleSpeechPreview>(
        *recognizer, recognitionVocabulary(m_target.title, m_target.sessionNames, heardAs), heardAs,
        [self](const QString& text) {
            if (self)
                self->applyPartial(text);
        },
        m_services.sleeper);
}

QLocale MacLiveAudioRecorder::previewLocale(const std::optional<QString>& language)
{
    static const QStringList own{QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("zh"),
                                 QStringLiteral("ja")};
    // The match is exact: "es" gets its own locale, while "fr" or "en-US" falls through to the
    // default one.
    if (language && own.contains(*language))
        return QLocale(*language);
    return QLocale();
}

void MacLiveAudioRecorder::resetDetector()
{
    // Only the configured silence length survives; whatever the detector learned from an earlier
    // capture is gone.
    m_vad = MacSilenceDetector(m_vad.quietFor);
}

void MacLiveAudioRecorder::applyLevel(quint64 session, double level, double duration)
{
    if (!m_startedAt || session != m_session)
        return;  // a level of a recording that has ended
    m_liveLevel = level;
    if (m_onLevel)
        m_onLevel(level);
    // m_startedAt is tested again because the level handler just called may have stopped the
    // recording.
    if (!m_enableHandsFreeVAD || m_autoStopFired || !m_startedAt)
        return;
    if (m_held)
        m_vad.quiet = 0;  // silence does not count while the talk key is down
    const MacSilenceOutcome outcome = m_vad.update(level, duration);
    if (outcome == MacSilenceOutcome::speechEnded && !m_held) {
        // Set before the handler runs, so that neither a nested call nor a later block can fire
        // the auto-stop twice in one recording.
        m_autoStopFired = true;
        if (m_onAutoStop)
            m_onAutoStop();
    }
}

void MacLiveAudioRecorder::applyPartial(const QString& text)
{
    m_partialTranscript = text;
    if (m_onPartial)
        m_onPartial(text);
}

void MacLiveAudioRecorder::setHeld(bool held)
{
    // A repeated call with the same value must not restart the count of silence.
    if (held == m_held)
        return;
    m_held = held;
    m_vad.quiet = 0;
    if (!held && !m_vad.speechDetected) {
        // Released before speech: learn the room again for a moment.
        m_vad.smooth.reset();
        m_vad.activeSpeech = 0;
        m_vad.settledSpeech = 0;
        // The later end wins: at age 2.0 with settleUntil 0.5 it becomes 2.3, while a settleUntil
        // of 3.0 would stay.
        m_vad.settleUntil = std::max(m_vad.settleUntil, m_vad.age + 0.3);
    }
}

std::optional<QByteArray> MacLiveAudioRecorder::stop()
{
    if (!m_startedAt)
        return std::nullopt;
    // Comes before endAudio() below, because finishing the tap still sends the converter's last
    // samples to the buffer and the preview.
    stopCapture();
    if (m_preview && !m_preview->latestText().isEmpty())
        m_partialTranscript = m_preview->latestText();
    // Only one preview can be finishing; cancelling the older one gives its waiter the latest text
    // instead of leaving it to time out.
    if (m_finishingPreview)
        m_finishingPreview->cancel();
    if (m_preview)
        m_preview->endAudio();
    m_finishingPreview = std::exchange(m_preview, nullptr);
    m_startedAt.reset();
    m_liveLevel = 0;
    // The buffer is copied, not emptied, so samples() still returns the recording until the next
    // teardown().
    const QList<float> captured = m_samples->copy();
    if (captured.isEmpty())
        return std::nullopt;
    return encodeWAV(captured, MacAudioConverter::TargetRate);
}

void MacLiveAudioRecorder::stopCapture()
{
    if (m_capture)
        m_capture->stop();
    // The stream has ended, so the capture thread no longer touches the tap.
    if (m_tap)
        m_tap->finish();
    m_capture.reset();
    m_tap.reset();
}

QCoro::Task<MacTalkRecording::FinalTranscript> MacLiveAudioRecorder::finalTranscript(QString fallback, double timeout)
{
    // This local reference keeps the preview alive across the wait, even if the recorder lets go
    // of it or is destroyed.
    const std::shared_ptr<MacAppleSpeechPreview> preview = m_finishingPreview;
    if (!preview)
        co_return FinalTranscript{fallback, false};
    const QPointer<MacLiveAudioRecorder> self(this);
    FinalTranscript result = co_await preview->awaitFinal(timeout);
    // During the wait another stop() or a teardown() may have replaced the member; a newer preview
    // must not be dropped here.
    if (self && self->m_finishingPreview == preview) {
        self->m_finishingPreview.reset();
        preview->cancel();
    }
    // An empty text counts as no result, even if the recogniser called it final.
    if (result.text.isEmpty())
        co_return FinalTranscript{fallback, false};
    co_return result;
}

void MacLiveAudioRecorder::teardown()
{
    // Stopped before the tap is released. Unlike stopCapture(), this skips the tap's finish(),
    // since the samples are thrown away anyway.
    if (m_capture)
        m_capture->stop();
    m_capture.reset();
    m_tap.reset();
    for (auto* preview : {&m_finishingPreview, &m_preview}) {
        if (*preview)
            (*preview)->cancel();
        preview->reset();
    }
    m_startedAt.reset();
    m_liveLevel = 0;
    m_partialTranscript.clear();
    m_autoStopFired = false;
    m_samples->clear();
}

void MacLiveAudioRecorder::cancel()
{
    teardown();
}

void MacLiveAudioRecorder::setHandlers(std::function<void(double level)> onLevel,
                                       std::function<void(const QString& partial)> onPartial,
                                       std::function<void()> onAutoStop)
{
    m_onLevel = std::move(onLevel);
    m_onPartial = std::move(onPartial);
    m_onAutoStop = std::move(onAutoStop);
}
