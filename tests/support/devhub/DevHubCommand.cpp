/*
 * Splits off a command given after the hub's arguments and runs it as a child process that does
 * not outlive its object.
 */
#include "support/devhub/DevHubCommand.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int EndingMs = 10000;

}  // namespace

std::pair<QStringList, QStringList> DevHubCommand::split(const QStringList& arguments)
{
    // Only the first separator counts: "--audible -- app -- x" gives "--audible" and "app -- x".
    const qsizetype separator = arguments.indexOf(u"--"_s);
    if (separator < 0)
        return {arguments, {}};
    return {arguments.first(separator), arguments.sliced(separator + 1)};
}

DevHubCommand::DevHubCommand(QStringList command, QObject* parent)
    : QObject(parent)
    , m_command(std::move(command))
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    connect(&m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus exitStatus) {
        Q_EMIT finished(exitStatus == QProcess::NormalExit ? exitCode : 1);
    });
}

DevHubCommand::~DevHubCommand()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Allows ten seconds for an orderly end before killing; the last wait collects the process.
    if (!m_process.waitForFinished(EndingMs))
        m_process.kill();
    m_process.waitForFinished();
}

bool DevHubCommand::start()
{
    if (m_command.isEmpty())
        return false;
    m_process.start(m_command.first(), m_command.sliced(1));
    if (!m_process.waitForStarted())
        return false;
    // A command that reads its input sees the end at once instead of waiting.
    m_process.closeWriteChannel();
    return true;
}
