#include "platform/ChildProcess.h"

#include "platform/SignalWait.h"
#include "platform/StringTable.h"

#include <QProcess>
#include <QTimer>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

void appendCapped(QByteArray& collected, const QByteArray& arrived, qsizetype cap)
{
    const qsizetype room = cap - collected.size();
    if (room > 0)
        collected.append(arrived.first(std::min(room, arrived.size())));
}

// Waits for the process's state to leave `state`; false when the token was cancelled first.
QCoro::Task<bool> leaveState(QProcess* process, QProcess::ProcessState state, CancelToken token)
{
    while (process->state() == state) {
        const SignalWait::End end = co_await SignalWait(process, &QProcess::stateChanged, token);
        if (end == SignalWait::End::Cancelled)
            co_return false;
        if (end == SignalWait::End::SenderDestroyed)
            co_return true;
    }
    co_return true;
}

QCoro::Task<> killAndReap(QProcess* process)
{
    process->kill();
    co_await leaveState(process, QProcess::Running, CancelToken());
}

}  // namespace

QString ChildProcessError::localizedDescription() const
{
    return localized("The program could not be started.");
}

const char* ChildProcessError::what() const noexcept
{
    return "ChildProcessError";
}

void ChildProcess::prepare(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: only async-signal-safe calls. A parent that
        // ended before the signal was armed would never send it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
}

QCoro::Task<> ChildProcess::start(QProcess* process, CancelToken token)
{
    process->start();
    const bool decided = co_await leaveState(process, QProcess::Starting, token);
    if (!decided) {
        co_await killAndReap(process);
        throw CancellationError();
    }
    if (process->state() != QProcess::Running)
        throw ChildProcessError(process->errorString());
}

QCoro::Task<> ChildProcess::waitForExit(QProcess* process, CancelToken token)
{
    const bool ended = co_await leaveState(process, QProcess::Running, token);
    if (!ended) {
        co_await killAndReap(process);
        throw CancellationError();
    }
}

QCoro::Task<ChildOutput> ChildProcess::run(QString program, QStringList arguments, ChildRunLimits limits,
                                           CancelToken token)
{
    QProcess process;
    prepare(process, program, arguments);
    ChildOutput output;
    const auto collect = [&process, &output, cap = limits.outputCap] {
        appendCapped(output.standardOutput, process.readAllStandardOutput(), cap);
        appendCapped(output.standardError, process.readAllStandardError(), cap);
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, collect);
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, collect);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &process, [&process, &output] {
        output.timedOut = true;
        process.kill();
    });

    co_await start(&process, token);
    limit.start(limits.timeLimit);
    co_await waitForExit(&process, token);
    limit.stop();
    collect();
    output.exitCode = process.exitCode();
    output.crashed = process.exitStatus() == QProcess::CrashExit;
    co_return output;
}
