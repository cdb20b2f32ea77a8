/*
 * Writes test files, turns thrown update errors into comparable kinds, for plain steps and for
 * coroutines, and limits file sizes for the whole process while a FileSizeLimit lives.
 */
#include "SelfUpdateTestFiles.h"

#include "support/TaskRunner.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>

bool writeTestFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as failure. Permissions come last, so even a read-only mode can be
    // asked for.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
        && file.setPermissions(permissions);
}

std::optional<MacSelfUpdateError::Kind> failureOf(const std::function<void()>& step)
{
    try {
        step();
        return std::nullopt;
    } catch (const MacSelfUpdateError& error) {
        return error.kind();
    }
}

std::optional<MacSelfUpdateError::Kind> failureOfTask(const std::function<QCoro::Task<>()>& task)
{
    return runTask([&]() -> QCoro::Task<std::optional<MacSelfUpdateError::Kind>> {
        try {
            co_await task();
            co_return std::nullopt;
        } catch (const MacSelfUpdateError& error) {
            co_return error.kind();
        }
    });
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops. Lowering the hard one could not be undone by an unprivileged
    // process.
    const rlimit limited{bytes, m_saved.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limited);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    // Restored after the limit, so no write meets the low limit with the signal active.
    std::signal(SIGXFSZ, m_savedHandler);
}
