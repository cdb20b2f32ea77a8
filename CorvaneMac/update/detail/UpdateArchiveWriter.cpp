/*
 * Queues each piece on a one-thread pool and counts its bytes until they are dealt with; the
 * caller awaits room() between pieces and finish() after the last.
 */
#include "update/detail/UpdateArchiveWriter.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <unistd.h>

UpdateArchiveWriter::UpdateArchiveWriter(OwnedFd file) : m_file(std::move(file))
{
    m_thread.setMaxThreadCount(1);
}

UpdateArchiveWriter::~UpdateArchiveWriter()
{
    // The queued tasks use this object's members, so none may outlive it.
    m_thread.waitForDone();
}

void UpdateArchiveWriter::append(QByteArray piece)
{
    while (!m_pending.empty() && m_pending.front().isFinished())
        m_pending.pop_front();
    m_queued += piece.size();
    m_pending.push_back(QtConcurrent::run(&m_thread, [this, piece = std::move(piece)] {
        write(piece);
        // Subtracted even when a failure made write() stop early or skip the piece, or the count
        // would never fall again.
        m_queued -= piece.size();
    }));
}

QCoro::Task<> UpdateArchiveWriter::room()
{
    // One thread writes the pieces in order, so the oldest ends first.
    while (m_queued.load() >= MostQueued && !m_pending.empty()) {
        const QFuture<void> oldest = m_pending.front();
        m_pending.pop_front();
        co_await oldest;
    }
}

QCoro::Task<bool> UpdateArchiveWriter::finish()
{
    auto seal = [this] {
        if (!failed() && (::fsync(m_file.get()) != 0 || !m_file.close()))
            m_failed = true;
    };
    const QFuture<void> sealed = QtConcurrent::run(&m_thread, std::move(seal));
    co_await sealed;
    m_pending.clear();
    co_return !failed();
}

void UpdateArchiveWriter::write(const QByteArray& piece)
{
    qsizetype done = 0;
    while (!failed() && done < piece.size()) {
        const ssize_t count = ::write(m_file.get(), piece.constData() + done, size_t(piece.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        // A short write is no failure: 4,096 of 10,000 bytes written leaves 5,904 for the next
        // round.
        if (count <= 0)
            m_failed = true;
        else
            done += count;
    }
}
