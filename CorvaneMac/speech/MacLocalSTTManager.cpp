/*
 * Runs a capture through Whisper first and falls back to the recogniser text that came with the
 * capture, as the engine setting allows. A transcription stops the idle countdown, loads the
 * model, transcribes, publishes the loaded state and starts the countdown again. Since the manager
 * may be destroyed during an await, the coroutines hold a QPointer to it and check that before
 * touching members again. The countdown, memory pressure and the low-resource state all end in
 * unload(), which stops the server and clears the published state.
 */
#include "speech/MacLocalSTTManager.h"

#include "hub/ClientDebugLog.h"
#include "hub/DisplayText.h"
#include "platform/Clock.h"
#include "platform/MemoryPressureSource.h"
#include "platform/Sleeper.h"
#include "speech/MacLocalSTTError.h"
#include "speech/MacWhisperBackend.h"
#include "speech/MacWhisperModelStore.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr double ShortestIdleSleepSeconds = 0.05;

using HeardAs = decltype(MacSTTHints::heardAs);

// Without hints the corrections are empty.
HeardAs heardAsOf(const std::optional<MacSTTHints>& hints)
{
    return hints ? hints->heardAs : HeardAs();
}

// A transcript as the manager hands it on: cleaned for display, corrected and trimmed.
QString finished(const QString& text, const HeardAs& heardAs)
{
    // Trimming comes last, so that white space left at the ends by the cleaning or a correction
    // goes too.
    return applyHeardAs(sanitizedDisplayText(text), heardAs).trimmed();
}

// Rethrows the stored exception to get its type back. Only MacLocalSTTError supplies its own words
// for the log; anything else gets a fixed phrase.
QString failureReason(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MacLocalSTTError& error) {
        return error.logReason();
    } catch (...) {
        return u"unexpected error"_s;
    }
}

QCoro::Task<> unloadWhenIdle(QPointer<MacLocalSTTManager> manager, Sleeper* sleeper, double seconds, CancelToken token)
{
    // A task cancelled before its first turn may outlive the manager and its sleeper.
    if (!manager || token.isCancelled())
        co_return;
    co_await sleeper->sleep(Sleeper::Seconds(seconds), token);
    // The manager may have gone during the sleep, so it is checked again. unloadIfIdle() then
    // measures the idle time itself instead of trusting that the sleep lasted long enough.
    if (manager)
        manager->unloadIfIdle();
}

}  // namespace

// Every service but memoryPressure is dereferenced or used without a check, so those must not be
// null.
MacLocalSTTManager::MacLocalSTTManager(Services services, QObject* parent)
    : QObject(parent)
    , m_prefs(*services.prefs)
    , m_store(*services.store)
    , m_backend(std::move(services.backend))
    , m_clock(*services.clock)
    , m_sleeper(*services.sleeper)
{
    if (services.memoryPressure)
        connect(services.memoryPressure, &MemoryPressureSource::pressure, this, &MacLocalSTTManager::unload);
}

MacLocalSTTManager::~MacLocalSTTManager()
{
    // The server is stopped here explicitly because a transcription still running holds its own
    // share of the backend, which would otherwise live on with it.
    stopIdleTimer();
    m_backend->stopServer();
}

bool MacLocalSTTManager::allowsLocal(const std::optional<MacSTTHints>& hints, bool voiceprintEnrolled) const
{
    if (m_prefs.engine() == MacVoiceInputPrefs::STTEngine::hub || voiceprintEnrolled)
        return false;
    // Missing hints do not forbid local work; only hints that ask for verification do.
    return !hints || !hints->verificationEnabled;
}

QCoro::Task<std::optional<MacLocalTranscript>> MacLocalSTTManager::transcribe(Capture capture, CancelToken token)
{
    if (!allowsLocal(capture.hints, capture.voiceprintEnrolled))
        co_return std::nullopt;
    token.throwIfCancelled();
    // The countdown must not unload the model in the middle of this transcription.
    stopIdleTimer();
    // The capture's own language wins over the hints: "de" on the capture and "en" in the hints
    // gives "de". With neither, no language is stated.
    const std::optional<QString> language = capture.language ? capture.language
        : capture.hints                                      ? capture.hints->language
                                                             : std::nullopt;
    QPointer guard(this);
    WhisperResult whisper;
    if (whisperPossible(capture)) {
        whisper = co_await transcribeWithWhisper(capture, language, token);
        if (!guard)
            throw CancellationError();
    }
    std::optional<MacLocalTranscript> result = whisper.transcript;
    // A result left at its default counts as failed, so a capture Whisper could not take also
    // reaches this fallback, as does a transcription that came out empty. Only cancellation skips
    // it.
    if (!result && whisper.end != WhisperEnd::cancelled)
        result = onDeviceTranscript(capture);
    // The countdown was stopped above and only a successful Whisper run starts it again. After a
    // failure or cancellation a model still loaded would otherwise stay without one, so this comes
    // before the throw.
    if (m_isModelLoaded && !m_idleTimer)
        scheduleIdleUnload();
    if (whisper.end == WhisperEnd::cancelled)
        throw CancellationError();
    co_return result;
}

bool MacLocalSTTManager::whisperPossible(const Capture& capture) const
{
    const MacVoiceInputPrefs::STTEngine engine = m_prefs.engine();
    const bool wantsWhisper = engine == MacVoiceInputPrefs::STTEngine::whisper
        || engine == MacVoiceInputPrefs::STTEngine::automatic;
    return wantsWhisper && m_store.isInstalled(m_prefs.whisperModel()) && m_backend->isRuntimeAvailable()
        && !capture.samples.isEmpty();
}

QCoro::Task<MacLocalSTTManager::WhisperResult>
MacLocalSTTManager::transcribeWithWhisper(Capture capture, std::optional<QString> language, CancelToken token)
{
    const Kind model = m_prefs.whisperModel();
    const QString modelPath = m_store.modelPath(model);
    const QStringList hintNames = capture.hints ? capture.hints->names : QStringList();
    const QString prompt = whisperPrompt(capture.targetTitle, capture.sessionNames, hintNames, WhisperPromptLimit);
    // This model is always told English, whatever language the capture or the hints name.
    const std::optional<QString> whisperLanguage = model == Kind::smallEnQ5_1 ? std::optional(u"en"_s) : language;
    // The backend outlives this call even when the manager goes meanwhile.
    const std::shared_ptr<MacWhisperBackend> backend = m_backend;
    const bool useGPU = !m_lowResource;
    QPointer guard(this);

    std::exception_ptr failure;
    MacLocalTranscript transcript;
    try {
        co_await backend->load(modelPath, useGPU, token);
        transcript = co_await backend->transcribe(capture.samples, whisperLanguage, prompt, token);
    } catch (...) {
        // The exception is kept rather than handled here, so that success and failure both pass
        // the guard check and the update of the loaded state below.
        failure = std::current_exception();
    }
    if (!guard)
        co_return WhisperResult{WhisperEnd::cancelled, std::nullopt};

    const bool loaded = backend->hasLoadedModel();
    setIsModelLoaded(loaded);
    if (failure) {
        // If the backend still has a model after the failure, the published kind stays as it was.
        if (!loaded)
            setLoadedModel(std::nullopt);
        // The token decides, not the exception's type: any failure after cancellation counts as
        // cancelled and is not logged.
        const bool cancelled = token.isCancelled();
        if (!cancelled)
            logClientDebug(u"STT: Whisper failed ("_s + failureReason(failure) + u"); falling back"_s);
        co_return WhisperResult{cancelled ? WhisperEnd::cancelled : WhisperEnd::failed, std::nullopt};
    }
    setLoadedModel(loaded ? std::optional(model) : std::nullopt);
    setLastUsedAt(m_clock.uptime());
    // In the low-resource state this unloads at once; the transcript is already held locally.
    scheduleIdleUnload();
    const QString text = finished(transcript.text, heardAsOf(capture.hints));
    if (text.isEmpty())
        co_return WhisperResult{WhisperEnd::transcribed, std::nullopt};
    co_return WhisperResult{WhisperEnd::transcribed, MacLocalTranscript{text, transcript.uncertain, transcript.engine}};
}

std::optional<MacLocalTranscript> MacLocalSTTManager::onDeviceTranscript(const Capture& capture) const
{
    const MacVoiceInputPrefs::STTEngine engine = m_prefs.engine();
    const bool mayUse = engine == MacVoiceInputPrefs::STTEngine::apple
        || engine == MacVoiceInputPrefs::STTEngine::automatic;
    if (!mayUse || !capture.appleText)
        return std::nullopt;
    const QString text = finished(*capture.appleText, heardAsOf(capture.hints));
    if (text.isEmpty())
        return std::nullopt;
    // Text the recogniser had not marked final is handed on as uncertain.
    return MacLocalTranscript{text, !capture.appleFinal, MacLocalTranscript::OnDeviceEngine};
}

void MacLocalSTTManager::unload()
{
    stopIdleTimer();
    m_backend->stopServer();
    setIsModelLoaded(false);
    setLoadedModel(std::nullopt);
}

void MacLocalSTTManager::scheduleIdleUnload()
{
    stopIdleTimer();
    if (m_lowResource) {
        unload();
        return;
    }
    // An idle time of 0 still sleeps 0.05 s; 300 stays 300.
    const double seconds = std::max(m_idleUnloadSeconds, ShortestIdleSleepSeconds);
    m_idleTimer = AsyncTask::start("idle model unload",
                                   [manager = QPointer(this), sleeper = &m_sleeper, seconds](CancelToken token) {
                                       return unloadWhenIdle(manager, sleeper, seconds, std::move(token));
                                   });
}

bool MacLocalSTTManager::unloadIfIdle()
{
    if (!m_isModelLoaded || !m_lastUsedAt)
        return false;
    // With 300 s allowed and a last use at uptime 1000, the model stays at 1299 and goes at 1300.
    if (!m_lowResource && m_clock.uptime() - *m_lastUsedAt < m_idleUnloadSeconds)
        return false;
    unload();
    return true;
}

void MacLocalSTTManager::stopIdleTimer()
{
    if (m_idleTimer)
        m_idleTimer->cancel();
    // An empty m_idleTimer tells transcribe() that no countdown is set.
    m_idleTimer.reset();
}

void MacLocalSTTManager::setIsModelLoaded(bool loaded)
{
    if (m_isModelLoaded == loaded)
        return;
    // Stored before the signal, so a slot that reads the property sees the new value.
    m_isModelLoaded = loaded;
    Q_EMIT isModelLoadedChanged(loaded);
}

void MacLocalSTTManager::setLoadedModel(std::optional<Kind> kind)
{
    if (m_loadedModel == kind)
        return;
    m_loadedModel = kind;
    Q_EMIT loadedModelChanged();
}

void MacLocalSTTManager::setLastUsedAt(std::optional<double> uptime)
{
    if (m_lastUsedAt == uptime)
        return;
    m_lastUsedAt = uptime;
    Q_EMIT lastUsedAtChanged();
}
