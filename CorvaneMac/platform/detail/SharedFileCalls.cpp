#include "platform/detail/SharedFileCalls.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SharedFileCalls {

std::optional<QByteArray> encodedPath(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return std::nullopt;
    return QFile::encodeName(path);
}

std::optional<QByteArray> entryName(const QString& name)
{
    if (name == u"." || name == u".." || name.contains(u'/'))
        return std::nullopt;
    return encodedPath(name);
}

SharedFileResult<FileStatus> statAt(int folderFd, const QByteArray& name)
{
    struct stat status {};
    if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return SharedFileError::fromErrno(errno);
    return FileStatus::from(status);
}

SharedFileResult<FileStatus> statOpen(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return SharedFileError::fromErrno(errno);
    return FileStatus::from(status);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

}  // namespace SharedFileCalls
