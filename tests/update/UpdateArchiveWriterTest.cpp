#include "update/detail/UpdateArchiveWriter.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr qsizetype PieceSize = 1024 * 1024;
constexpr int Pieces = 40;

// Appends the pieces as the download does, waiting for room before each; records the longest queue.
QCoro::Task<> produce(UpdateArchiveWriter* writer, int* appended, qint64* longestQueue)
{
    for (int i = 0; i < Pieces; ++i) {
        co_await writer->room();
        writer->append(QByteArray(PieceSize, char('a' + i % 26)));
        ++*appended;
        *longestQueue = std::max(*longestQueue, writer->queued());
    }
}

// A pipe stands for a disk that takes nothing until the test reads it.
TEST(UpdateArchiveWriter, aSlowDiskHoldsTheDownloadBackInsteadOfQueueingIt)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const OwnedFd disk(fds[0]);
    int appended = 0;
    qint64 longestQueue = 0;
    QByteArray written;
    {
        UpdateArchiveWriter writer{OwnedFd(fds[1])};
        QCoro::Task<> producer = produce(&writer, &appended, &longestQueue);
        spinUntil([&] { return appended == Pieces; }, 1s);
        EXPECT_LT(appended, Pieces) << "the whole archive queued for a disk that takes nothing";
        EXPECT_LE(longestQueue, UpdateArchiveWriter::MostQueued + PieceSize);

        std::thread reader([&] {
            QByteArray buffer(64 * 1024, Qt::Uninitialized);
            pollfd readable{disk.get(), POLLIN, 0};
            // Gives up once nothing came for the wait's length, so a stuck writer fails the test.
            while (written.size() < qsizetype(Pieces) * PieceSize && ::poll(&readable, 1, int(DefaultWait.count())) > 0) {
                const ssize_t count = ::read(disk.get(), buffer.data(), size_t(buffer.size()));
                if (count <= 0)
                    break;
                written.append(buffer.constData(), count);
            }
        });
        const bool done = waitUntil([&] { return producer.isReady(); });
        reader.join();
        ASSERT_TRUE(done);
        EXPECT_LE(longestQueue, UpdateArchiveWriter::MostQueued + PieceSize);
        EXPECT_FALSE(writer.failed());
    }
    ASSERT_EQ(written.size(), qsizetype(Pieces) * PieceSize);
    for (int i = 0; i < Pieces; ++i)
        EXPECT_EQ(written.mid(qsizetype(i) * PieceSize, PieceSize), QByteArray(PieceSize, char('a' + i % 26))) << "piece " << i;
}

}  // namespace
