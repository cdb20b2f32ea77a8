#include "platform/ChildProcess.h"

#include "support/TaskRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

ChildRunLimits limits(qsizetype cap, std::chrono::milliseconds time)
{
    return {cap, time};
}

// A test may run a shell; the application never does.
QCoro::Task<ChildOutput> shell(const QString& script, ChildRunLimits runLimits, CancelToken token = CancelToken())
{
    return ChildProcess::run(u"/bin/sh"_s, QStringList{u"-c"_s, script}, runLimits, std::move(token));
}

bool processGone(const QString& pidFile)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pid = file.readAll().trimmed();
    return !pid.isEmpty() && !QFile::exists(u"/proc/"_s + QString::fromLatin1(pid));
}

}  // namespace

TEST(ChildProcess, collectsBothOutputsAndTheExitCode)
{
    const ChildOutput output = runTask(shell(u"printf 'one\\ntwo'; printf oops >&2; exit 3"_s, limits(1024, 5s)));
    EXPECT_EQ(output.standardOutput, "one\ntwo");
    EXPECT_EQ(output.standardError, "oops");
    EXPECT_EQ(output.exitCode, 3);
    EXPECT_FALSE(output.crashed);
    EXPECT_FALSE(output.timedOut);
}

TEST(ChildProcess, keepsOnlyTheCapButDrainsTheRestSoTheChildEnds)
{
    // 4 MB is far more than a pipe holds: a child left writing into a full pipe would hit the limit.
    const ChildOutput output =
        runTask(shell(u"head -c 4000000 /dev/zero; echo done >&2"_s, limits(1000, 20s)));
    EXPECT_EQ(output.standardOutput.size(), 1000);
    EXPECT_EQ(output.standardError, "done\n");
    EXPECT_FALSE(output.timedOut);
    EXPECT_EQ(output.exitCode, 0);
}

TEST(ChildProcess, aChildPastItsTimeLimitIsKilled)
{
    const ChildOutput output = runTask(shell(u"exec sleep 30"_s, limits(1024, 200ms)));
    EXPECT_TRUE(output.timedOut);
    EXPECT_TRUE(output.crashed);
}

TEST(ChildProcess, cancellingKillsTheChildBeforeTheCallEnds)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(u"pid"_s);
    runTask([&](CancelToken) -> QCoro::Task<> {
        const CancelToken token;
        QTimer::singleShot(300ms, [token] { token.cancel(); });
        EXPECT_THROW(co_await shell(u"echo $$ > '"_s + pidFile + u"'; exec sleep 30"_s, limits(1024, 20s), token),
                     CancellationError);
        EXPECT_TRUE(processGone(pidFile));
    });
}

TEST(ChildProcess, aProgramThatCannotStartIsAStartError)
{
    QTemporaryDir folder;
    EXPECT_THROW(runTask(ChildProcess::run(folder.filePath(u"missing"_s), {}, limits(1024, 5s), CancelToken())),
                 ChildProcessError);
}
