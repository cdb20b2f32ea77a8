#pragma once

#include "platform/CancelToken.h"
#include "talk/MacLocalTranscript.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What the local speech-to-text manager asks of a Whisper runtime. Its work runs off the caller's
// thread; the caller awaits it on its own. Errors are MacLocalSTTError unless said otherwise.
class MacWhisperBackend {
public:
    virtual ~MacWhisperBackend() = default;

    // A runtime program is installed; looked up afresh on every call. Any thread.
    virtual bool isRuntimeAvailable() const = 0;
    // A model is loaded (a server runs for it, or the one-shot command will be given it). Any
    // thread.
    virtual bool hasLoadedModel() const = 0;

    // Makes the model ready: keeps or starts the server, else settles on the one-shot command.
    // Loads never overlap. Throws modelNotInstalled, runtimeUnavailable, the server's start error
    // and CancellationError.
    virtual QCoro::Task<> load(QString modelPath, bool useGPU, CancelToken token) = 0;

    // The text of the samples (16 kHz mono) by the loaded model: the server's when it answers,
    // else the one-shot command's. Throws modelNotInstalled before any load, runtimeUnavailable,
    // transcriptionFailed, a start or file error, and CancellationError (a running command is
    // killed).
    virtual QCoro::Task<MacLocalTranscript> transcribe(QList<float> samples, std::optional<QString> language,
                                                       std::optional<QString> prompt, CancelToken token) = 0;

    // Back to nothing loaded: the server, if any, is asked to end. Never blocks; any thread.
    virtual void stopServer() = 0;
};
