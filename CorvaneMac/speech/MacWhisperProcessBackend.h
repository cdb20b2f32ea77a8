#pragma once

#include "platform/ChildProcess.h"
#include "speech/MacWhisperBackend.h"

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

// The Whisper runtime as the user's own programs: one whisper-server kept running on 127.0.0.1 for
// the loaded model while it can be had, else the one-shot command run once per clip. All of its
// work runs on a thread of its own, which also owns the children (they die with it). The server
// gets a clip only while the port it was told to take is held by it alone.
//
// Three modes, guarded by one lock so any thread may ask: idle (nothing loaded), server mode (the
// model's server runs) and one-shot mode (the model path is kept, no server). Destroy it on the
// thread that made it, after every load and transcription awaited on it has ended.
class MacWhisperProcessBackend final : public MacWhisperBackend {
public:
    struct Options {
        QStringList runtimeFolders;  // searched in order; see MacWhisperRuntime
        std::function<quint16()> pickPort;
        std::chrono::milliseconds readinessTimeout{15'000};
        std::chrono::milliseconds inferenceTimeout{31'000};
        // A hung command would keep a capture waiting for ever.
        ChildRunLimits oneShot{1 << 20, std::chrono::milliseconds(120'000)};

        // The default folders and port choice.
        static Options standard();
    };

    explicit MacWhisperProcessBackend(Options options = Options::standard());
    ~MacWhisperProcessBackend() override;

    bool isRuntimeAvailable() const override;
    bool hasLoadedModel() const override;
    QCoro::Task<> load(QString modelPath, bool useGPU, CancelToken token) override;
    QCoro::Task<MacLocalTranscript> transcribe(QList<float> samples, std::optional<QString> language,
                                               std::optional<QString> prompt, CancelToken token) override;
    void stopServer() override;

    // The server's port in server mode, else 0.
    quint16 serverPort() const;

private:
    class Worker;

    std::optional<QString> find(const QStringList& names) const;
    bool holdsModel(const QString& modelPath) const;
    QCoro::Task<> loadHere(QString modelPath, bool useGPU, CancelToken token);
    QCoro::Task<bool> startServer(QString program, QString modelPath, bool useGPU, CancelToken token);
    QCoro::Task<MacLocalTranscript> transcribeHere(QList<float> samples, std::optional<QString> language,
                                                   std::optional<QString> prompt, CancelToken token);

    const Options m_options;
    QThread m_thread;
    Worker* m_worker;  // lives on m_thread

    mutable QMutex m_lock;
    QProcess* m_serverProcess = nullptr;  // touched only on m_thread; taken out under the lock
    quint16 m_serverPort = 0;
    std::optional<QString> m_currentModelPath;
};
