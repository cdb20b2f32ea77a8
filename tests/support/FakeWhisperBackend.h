#pragma once

#include "platform/CancelToken.h"
#include "platform/SignalWait.h"
#include "speech/MacWhisperBackend.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// A Whisper runtime that answers as told and remembers what it was asked.
class FakeWhisperBackend final : public MacWhisperBackend {
public:
    bool runtimeAvailable = true;
    QString text = QStringLiteral("whisper words");
    std::exception_ptr failure;  // thrown by transcribe
    bool keepsModelOnFailure = true;  // a failed transcription leaves the model loaded
    bool waitsForCancel = false;  // transcribe ends only when cancelled

    QStringList loadedPaths;
    QList<bool> gpu;
    std::optional<QString> language;
    std::optional<QString> prompt;
    int transcriptions = 0;
    int stops = 0;
    bool loaded = false;

    bool isRuntimeAvailable() const override { return runtimeAvailable; }
    bool hasLoadedModel() const override { return loaded; }

    QCoro::Task<> load(QString modelPath, bool useGPU, CancelToken) override
    {
        loadedPaths.append(modelPath);
        gpu.append(useGPU);
        loaded = true;
        co_return;
    }

    QCoro::Task<MacLocalTranscript> transcribe(QList<float>, std::optional<QString> spokenLanguage,
                                               std::optional<QString> givenPrompt, CancelToken token) override
    {
        ++transcriptions;
        language = spokenLanguage;
        prompt = givenPrompt;
        if (waitsForCancel) {
            if (!token.isCancelled())
                co_await SignalWait(token.source(), &CancelSource::cancelled, CancelToken());
            throw CancellationError();
        }
        if (failure) {
            loaded = keepsModelOnFailure;
            std::rethrow_exception(failure);
        }
        co_return MacLocalTranscript{text, false, MacLocalTranscript::WhisperEngine};
    }

    void stopServer() override
    {
        ++stops;
        loaded = false;
    }
};
