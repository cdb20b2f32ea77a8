#pragma once

#include "platform/CancelToken.h"
#include "platform/LocalizedError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

class QProcess;

// A child program that could not be started: missing, not executable, or refused by the system.
class ChildProcessError final : public LocalizedError {
public:
    explicit ChildProcessError(QString reason) : m_reason(std::move(reason)) {}

    // Qt's account of why the start failed.
    const QString& reason() const { return m_reason; }

    QString localizedDescription() const override;
    const char* what() const noexcept override;

private:
    QString m_reason;
};

// What one run of a child program left behind.
struct ChildOutput {
    QByteArray standardOutput;  // at most the run's output cap
    QByteArray standardError;  // at most the run's output cap
    int exitCode = 0;
    bool crashed = false;  // ended by a signal (also when killed for its time limit)
    bool timedOut = false;  // killed because it ran past its time limit
};

struct ChildRunLimits {
    qsizetype outputCap = 1 << 20;  // per stream
    std::chrono::milliseconds timeLimit{120'000};
};

// Child programs of the application. The arguments always go as a list, never through a shell, and
// every child is killed when the thread that started it ends (PR_SET_PDEATHSIG), so none outlives
// the application. Use a process on the thread that made it, which must run an event loop.
namespace ChildProcess {

// Sets the program, its arguments and the death signal; standard input reads nothing.
void prepare(QProcess& process, const QString& program, const QStringList& arguments);

// Starts a prepared process and ends once it runs. Throws ChildProcessError when it cannot start;
// when the token is cancelled first, kills it, waits for its end and throws CancellationError.
QCoro::Task<> start(QProcess* process, CancelToken token);

// Ends once the process has exited (at once when it is not running). When the token is cancelled
// first, kills it, waits for its end and throws CancellationError.
QCoro::Task<> waitForExit(QProcess* process, CancelToken token);

// Runs the program to its end and collects both of its outputs, each up to the cap: what lies
// beyond it is read and dropped, so a talkative child never stalls on a full pipe. Past the time
// limit the child is killed and the output says so. Throws ChildProcessError and, when
// cancelled (the child is killed first), CancellationError.
QCoro::Task<ChildOutput> run(QString program, QStringList arguments, ChildRunLimits limits, CancelToken token);

}  // namespace ChildProcess
