#pragma once

#include "platform/OwnedFd.h"

#include <QByteArray>
#include <QFuture>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <deque>

// Writes the pieces of a downloading archive in order on a thread of its own, so the main thread
// never waits on the disk. At most MostQueued bytes wait for the disk: room() holds the download
// back until a slow disk catches up, so the queue cannot grow without bound. The first error
// stops the writing.
class UpdateArchiveWriter final {
public:
    static constexpr qint64 MostQueued = 8 * 1024 * 1024;

    explicit UpdateArchiveWriter(OwnedFd file);
    // Waits for the pieces still queued.
    ~UpdateArchiveWriter();
    UpdateArchiveWriter(const UpdateArchiveWriter&) = delete;
    UpdateArchiveWriter& operator=(const UpdateArchiveWriter&) = delete;

    bool failed() const { return m_failed.load(); }
    // Bytes given and not yet written.
    qint64 queued() const { return m_queued.load(); }

    void append(QByteArray piece);
    // Returns once fewer than MostQueued bytes wait to be written.
    QCoro::Task<> room();
    // Waits for every piece, then flushes and closes the file; false when anything failed.
    QCoro::Task<bool> finish();

private:
    void write(const QByteArray& piece);

    OwnedFd m_file;
    std::atomic<bool> m_failed = false;
    std::atomic<qint64> m_queued = 0;
    // The pieces not known to be written yet, oldest first.
    std::deque<QFuture<void>> m_pending;
    QThreadPool m_thread;
};
