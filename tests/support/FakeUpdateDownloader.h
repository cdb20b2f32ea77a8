#pragma once

#include "platform/SignalWait.h"
#include "update/MacSelfUpdateError.h"
#include "update/MacUpdateDownloading.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Stands for the download: writes its bytes into the destination as the real one would (a new
// 0600 file), reports the progress steps given, or fails; or holds until released or cancelled.
class FakeUpdateDownloader final : public MacUpdateDownloading {
public:
    FakeUpdateDownloader() { m_release.setSingleShot(true); }

    // Lets a held download go on, on the next turn of the event loop.
    void release() { m_release.start(0); }

    QByteArray bytes;
    std::optional<MacSelfUpdateError> failure;
    QList<double> steps{0.5};
    bool hold = false;
    int calls = 0;
    mode_t workFolderMode = 0;
    Progress keptProgress;

    QCoro::Task<> download(UpdatePackage, QString destination, Progress progress, CancelToken token) override
    {
        ++calls;
        struct stat status {};
        ::lstat(QFile::encodeName(QFileInfo(destination).path()).constData(), &status);
        workFolderMode = status.st_mode & 07777;
        keptProgress = progress;
        for (const double step : steps)
            progress(step);
        if (hold && co_await SignalWait(&m_release, &QTimer::timeout, token) != SignalWait::End::Emitted)
            throw MacSelfUpdateError(MacSelfUpdateError::Kind::cancelled);
        if (failure)
            throw *failure;
        const int fd = ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        if (fd >= 0)
            ::close(fd);
        if (!written)
            throw MacSelfUpdateError(MacSelfUpdateError::Kind::installFailed);
    }

private:
    QTimer m_release;
};
