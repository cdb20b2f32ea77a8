#pragma once

#include "hub/MacSTTHints.h"
#include "platform/AsyncTask.h"
#include "platform/CancelToken.h"
#include "speech/MacVoiceInputPrefs.h"
#include "talk/MacLocalTranscript.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Clock;
class MacWhisperBackend;
class MacWhisperModelStore;
class MemoryPressureSource;
class Sleeper;

// Turns a finished capture into text on this computer before anything goes to the hub: the
// Whisper runtime with the chosen model, else the on-device recogniser's text, as the engine
// setting says; nothing means the hub gets the audio. It keeps the Whisper model loaded between
// captures and lets it go after 300 s unused, at once in the low-resource state, under memory
// pressure and when asked. The application owns the one instance; the settings show its loaded
// state. Main thread only; what the services name must outlive it.
class MacLocalSTTManager final : public QObject {
    Q_OBJECT

public:
    using Kind = MacVoiceInputPrefs::WhisperModelKind;

    static constexpr double DefaultIdleUnloadSeconds = 300;

    struct Services {
        MacVoiceInputPrefs* prefs = nullptr;
        MacWhisperModelStore* store = nullptr;
        std::shared_ptr<MacWhisperBackend> backend;
        const Clock* clock = nullptr;
        Sleeper* sleeper = nullptr;
        // None: memory pressure goes unnoticed.
        MemoryPressureSource* memoryPressure = nullptr;
    };

    // One capture as the capture processing and the thread dictation hand it over.
    using Capture = MacLocalTranscriptionRequest;

    explicit MacLocalSTTManager(Services services, QObject* parent = nullptr);
    ~MacLocalSTTManager() override;

    // The capture's local transcript, or none when the hub must transcribe it. Whisper's failures
    // are logged and fall back as the engine setting says; nothing else fails. Throws
    // CancellationError when the token is cancelled (a running Whisper command is killed first).
    QCoro::Task<std::optional<MacLocalTranscript>> transcribe(Capture capture, CancelToken token);

    // Local transcription is allowed: the engine is not the hub, no voiceprint is enrolled and the
    // hints do not ask for voice verification.
    bool allowsLocal(const std::optional<MacSTTHints>& hints, bool voiceprintEnrolled) const;

    // Lets the model go: the idle timer stops and the Whisper server ends. The shell calls it at
    // termination and when low-resource mode comes on, the settings on the user's word.
    void unload();
    // Starts the idle count afresh; in the low-resource state unloads at once instead.
    void scheduleIdleUnload();
    // Unloads a model unused for the idle time (any model in the low-resource state); true when it
    // did.
    bool unloadIfIdle();

    double idleUnloadSeconds() const { return m_idleUnloadSeconds; }
    void setIdleUnloadSeconds(double seconds) { m_idleUnloadSeconds = seconds; }

    // Written by the shell: keep memory and processor use low (no GPU, no model kept).
    bool lowResource() const { return m_lowResource; }
    void setLowResource(bool lowResource) { m_lowResource = lowResource; }

    // Published, each announced when it changes.
    bool isModelLoaded() const { return m_isModelLoaded; }
    std::optional<Kind> loadedModel() const { return m_loadedModel; }
    // The uptime at the end of the last successful Whisper transcription.
    std::optional<double> lastUsedAt() const { return m_lastUsedAt; }

Q_SIGNALS:
    void isModelLoadedChanged(bool loaded);
    void loadedModelChanged();
    void lastUsedAtChanged();

private:
    enum class WhisperEnd { transcribed, failed, cancelled };
    struct WhisperResult {
        WhisperEnd end = WhisperEnd::failed;
        std::optional<MacLocalTranscript> transcript;  // only when transcribed with text
    };

    bool whisperPossible(const Capture& capture) const;
    QCoro::Task<WhisperResult> transcribeWithWhisper(Capture capture, std::optional<QString> language,
                                                     CancelToken token);
    void noteWhisperFailure(const std::exception_ptr& failure);
    std::optional<MacLocalTranscript> onDeviceTranscript(const Capture& capture) const;
    void stopIdleTimer();
    void setIsModelLoaded(bool loaded);
    void setLoadedModel(std::optional<Kind> kind);
    void setLastUsedAt(std::optional<double> uptime);

    MacVoiceInputPrefs& m_prefs;
    MacWhisperModelStore& m_store;
    std::shared_ptr<MacWhisperBackend> m_backend;
    const Clock& m_clock;
    Sleeper& m_sleeper;
    double m_idleUnloadSeconds = DefaultIdleUnloadSeconds;
    bool m_lowResource = false;
    bool m_isModelLoaded = false;
    std::optional<Kind> m_loadedModel;
    std::optional<double> m_lastUsedAt;
    std::optional<AsyncTask> m_idleTimer;
};
