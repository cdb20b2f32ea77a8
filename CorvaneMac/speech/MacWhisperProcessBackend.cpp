/*
 * Answers load and transcribe requests by running external Whisper programs from a worker thread.
 * A load leaves either a running server, recorded by process, port and model path, or the model
 * path alone; a transcription copies those three fields and from them chooses between posting to
 * the server and running the one-shot command. The fields are read and written under m_lock. Loads
 * take turns through the worker's guard, while transcriptions do not queue. A transcription with
 * no model path recorded throws modelNotInstalled, so a load has to succeed first.
 */
#include "speech/MacWhisperProcessBackend.h"

#include "platform/AsyncTask.h"
#include "platform/LoopbackListeners.h"
#include "platform/OffMainThread.h"
#include "platform/SignalWait.h"
#include "speech/MacLocalSTTError.h"
#include "speech/MacWhisperOneShot.h"
#include "speech/MacWhisperRuntime.h"
#include "speech/MacWhisperServer.h"
#include "speech/WAVEncoding.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The samples carry no rate of their own, so callers must hand them over at this rate; otherwise
// the WAV header would state the wrong speed.
constexpr int SampleRate = 16000;
// How long an asked-to-end server gets before it is killed.
constexpr auto ServerGrace = 2s;
constexpr int ShutdownWaitMs = 500;

MacLocalTranscript whisperTranscript(QString text)
{
    return {std::move(text), false, MacLocalTranscript::WhisperEngine};
}

}  // namespace

// The backend's side on its own thread: the server client, the turn of the one load that may run,
// and the children, which are its QObject children.
class MacWhisperProcessBackend::Worker final : public QObject {
public:
    explicit Worker(std::chrono::milliseconds inferenceTimeout) : m_inferenceTimeout(inferenceTimeout) {}

    MacWhisperServer& server()
    {
        // Made on first use, which happens on the worker's thread. The Worker's own constructor
        // still runs on the creating thread, before moveToThread.
        if (!m_server)
            m_server = std::make_unique<MacWhisperServer>(m_inferenceTimeout);
        return *m_server;
    }

    // Ends when no other load runs; the turn lasts until the returned guard goes.
    QCoro::Task<std::shared_ptr<void>> takeLoadTurn(CancelToken token)
    {
        // A loop, not a single check: the end of one load can wake several waiters, and the first
        // to resume sets m_loading again. The flag needs no lock because it is touched on this
        // thread alone.
        while (m_loading) {
            const SignalWait::End end = co_await SignalWait(&m_loadEnded, &TaskNotifier::finished, token);
            if (end == SignalWait::End::Cancelled)
                throw CancellationError();
        }
        m_loading = true;
        // A shared_ptr that holds null still runs its deleter when the last copy goes, so the turn
        // ends whether loadHere returns or throws. The flag is cleared before the signal, so a
        // waiter resumed from inside the emit already finds it free.
        co_return std::shared_ptr<void>(nullptr, [this](void*) {
            m_loading = false;
            Q_EMIT m_loadEnded.finished();
        });
    }

    // Asks the server to end, kills it when it does not, and lets the object go after its end.
    static void endServer(QProcess* process)
    {
        // A process that has already ended emits no further finished signal, so the deletion tied
        // to that signal below would not happen.
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
            return;
        }
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        // The process is the timer's context object: if it ends and is deleted within the two
        // seconds, the kill is dropped with it.
        QTimer::singleShot(ServerGrace, process, [process] { process->kill(); });
        process->terminate();
    }

    // The last call on this thread: every child is ended before the thread goes.
    void shutDown()
    {
        // Waits by blocking, unlike endServer, because the thread's event loop quits right
        // afterwards and would serve no timer or signal. Children are waited for one after
        // another, so two that ignore the request cost about a second.
        for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(ShutdownWaitMs))
                process->kill();
        }
        m_server.reset();
    }

private:
    std::chrono::milliseconds m_inferenceTimeout;
    std::unique_ptr<MacWhisperServer> m_server;
    bool m_loading = false;
    TaskNotifier m_loadEnded;
};

MacWhisperProcessBackend::Options MacWhisperProcessBackend::Options::standard()
{
    Options options;
    options.runtimeFolders = MacWhisperRuntime::defaultFolders();
    options.pickPort = &MacWhisperServer::pickPort;
    return options;
}

// The Worker gets no parent because moveToThread refuses an object that has one; the destructor
// deletes it by hand.
MacWhisperProcessBackend::MacWhisperProcessBackend(Options options)
    : m_options(std::move(options))
    , m_worker(new Worker(m_options.inferenceTimeout))
{
    m_thread.setObjectName(u"whisper backend"_s);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

MacWhisperProcessBackend::~MacWhisperProcessBackend()
{
    // The order matters. stopServer queues its request first, shutDown then waits for the children
    // on their own thread, and the Worker is deleted there too. The blocking call needs a running
    // event loop, so quit comes after it, and it would deadlock if the destructor ran on m_thread
    // itself.
    stopServer();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker] {
            worker->shutDown();
            delete worker;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool MacWhisperProcessBackend::isRuntimeAvailable() const
{
    // Looks at the disk on each call, so a program installed or removed while the application runs
    // is noticed.
    return find(MacWhisperRuntime::ServerNames) || find(MacWhisperRuntime::OneShotNames);
}

bool MacWhisperProcessBackend::hasLoadedModel() const
{
    const QMutexLocker locker(&m_lock);
    return m_currentModelPath.has_value();
}

quint16 MacWhisperProcessBackend::serverPort() const
{
    const QMutexLocker locker(&m_lock);
    return m_serverPort;
}

QCoro::Task<> MacWhisperProcessBackend::load(QString modelPath, bool useGPU, CancelToken token)
{
    return runOnThreadOf(m_worker, [this, modelPath, useGPU, token] { return loadHere(modelPath, useGPU, token); });
}

QCoro::Task<MacLocalTranscript> MacWhisperProcessBackend::transcribe(QList<float> samples,
                                                                     std::optional<QString> language,
                                                                     std::optional<QString> prompt, CancelToken token)
{
    return runOnThreadOf(m_worker, [this, samples = std::move(samples), language, prompt, token] {
        return transcribeHere(samples, language, prompt, token);
    });
}

void MacWhisperProcessBackend::stopServer()
{
    // The exchange under the lock hands the process to one caller alone, so it is ended once. The
    // fields are cleared at once, and hasLoadedModel is false before the process has gone. Ending
    // it is queued because a QProcess must be used on its own thread.
    QProcess* server = nullptr;
    {
        const QMutexLocker locker(&m_lock);
        server = std::exchange(m_serverProcess, nullptr);
        m_serverPort = 0;
        m_currentModelPath.reset();
    }
    if (server)
        QMetaObject::invokeMethod(
            m_worker, [server] { Worker::endServer(server); }, Qt::QueuedConnection);
}

std::optional<QString> MacWhisperProcessBackend::find(const QStringList& names) const
{
    return MacWhisperRuntime::find(m_options.runtimeFolders, names);
}

bool MacWhisperProcessBackend::holdsModel(const QString& modelPath) const
{
    const QMutexLocker locker(&m_lock);
    // Without a server process the path alone counts, which is one-shot mode. In server mode a
    // process that has ended no longer holds the model, so the next load starts a new one.
    return m_currentModelPath == modelPath && (!m_serverProcess || m_serverProcess->state() != QProcess::NotRunning);
}

QCoro::Task<> MacWhisperProcessBackend::loadHere(QString modelPath, bool useGPU, CancelToken token)
{
    if (!QFileInfo::exists(modelPath))
        throw MacLocalSTTError::modelNotInstalled();
    if (!isRuntimeAvailable())
        throw MacLocalSTTError::runtimeUnavailable();
    const std::shared_ptr<void> turn = co_await m_worker->takeLoadTurn(token);
    // Asked after the turn is taken, since the load waited for may have brought in this very
    // model; two loads of one path in a row then start one server.
    if (holdsModel(modelPath))
        co_return;
    // From here until a new mode is recorded nothing is loaded, so a cancelled or failed load
    // leaves the backend idle and not on the old model.
    stopServer();
    if (const std::optional<QString> server = find(MacWhisperRuntime::ServerNames)) {
        const bool started = co_await startServer(*server, modelPath, useGPU, token);
        if (started)
            co_return;
    }
    // The availability check above is also met by a server program alone. If that server did not
    // become ready, there is nothing left to run clips with.
    if (!find(MacWhisperRuntime::OneShotNames))
        throw MacLocalSTTError::runtimeUnavailable();
    const QMutexLocker locker(&m_lock);
    m_currentModelPath = modelPath;
}

QCoro::Task<bool> MacWhisperProcessBackend::startServer(QString program, QString modelPath, bool useGPU,
                                                        CancelToken token)
{
    const quint16 port = m_options.pickPort();
    auto* process = new QProcess(m_worker);
    ChildProcess::prepare(*process, program, MacWhisperServer::arguments(port, modelPath, useGPU));
    // Nothing reads the server's output. Left on pipes, it would pile up in QProcess's buffers for
    // as long as the server runs.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    bool ready = false;
    try {
        co_await ChildProcess::start(process, token);
        ready = co_await m_worker->server().waitUntilReady(process, port, m_options.readinessTimeout, token);
    } catch (...) {
        // The process is not yet in m_serverProcess, so stopServer cannot reach it; each way out
        // before it is recorded has to end it here.
        Worker::endServer(process);
        throw;
    }
    if (!ready || process->state() != QProcess::Running) {
        Worker::endServer(process);
        co_return false;
    }
    const QMutexLocker locker(&m_lock);
    m_serverProcess = process;
    m_serverPort = port;
    m_currentModelPath = modelPath;
    co_return true;
}

QCoro::Task<MacLocalTranscript> MacWhisperProcessBackend::transcribeHere(QList<float> samples,
                                                                         std::optional<QString> language,
                                                                         std::optional<QString> prompt,
                                                                         CancelToken token)
{
    std::optional<QString> modelPath;
    QProcess* server = nullptr;
    quint16 port = 0;
    {
        // Copied in one go, so path, process and port belong together. The lock is released before
        // the first co_await; held across a suspension, it would block other threads for the whole
        // transcription.
        const QMutexLocker locker(&m_lock);
        modelPath = m_currentModelPath;
        server = m_serverProcess;
        port = m_serverPort;
    }
    if (!modelPath)
        throw MacLocalSTTError::modelNotInstalled();
    const QByteArray wav = encodeWAV(samples, SampleRate);
    // Only this thread deletes a server, so the copy is safe until the first wait.
    if (server && port != 0 && server->state() == QProcess::Running
        && LoopbackListeners::ownedBy(server->processId(), port)) {
        try {
            co_return whisperTranscript(co_await m_worker->server().postInference(wav, port, language, prompt, token));
        } catch (const CancellationError&) {
            // Caught apart from the rest, or the handler below would answer a cancellation by
            // starting the one-shot command.
            throw;
        } catch (...) {
            // The one-shot command takes this clip; the server stays for the next.
        }
    }
    // Reached in one-shot mode, when the server has ended or its port is not its own, and after a
    // failed post. The copied model path is used, so a stopServer during the post does not stop
    // this clip.
    const std::optional<QString> program = find(MacWhisperRuntime::OneShotNames);
    if (!program)
        throw MacLocalSTTError::runtimeUnavailable();
    co_return whisperTranscript(
        co_await MacWhisperOneShot::run(*program, *modelPath, wav, language, prompt, m_options.oneShot, token));
}
