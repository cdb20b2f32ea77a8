#include "platform/SharedFile.h"

#include "platform/SharedFolder.h"
#include "platform/detail/SharedFileCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

FileType fileType(mode_t mode)
{
    if (S_ISREG(mode))
        return FileType::Regular;
    if (S_ISDIR(mode))
        return FileType::Folder;
    if (S_ISLNK(mode))
        return FileType::SymbolicLink;
    if (S_ISSOCK(mode))
        return FileType::Socket;
    if (S_ISFIFO(mode))
        return FileType::Fifo;
    return FileType::Other;
}

// Reads at offset until `buffer` is full or the file ends; -1 with errno on failure.
qint64 readFully(int fd, char* buffer, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t count = ::pread(fd, buffer + done, static_cast<size_t>(size - done), offset + done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        done += count;
    }
    return done;
}

}  // namespace

SharedFileError SharedFileError::fromErrno(int code)
{
    switch (code) {
    case ENOENT: return {SharedFileFailure::Missing, code};
    case ELOOP: return {SharedFileFailure::SymbolicLink, code};
    case ENOTDIR:
    case ENXIO:  // opening a socket
        return {SharedFileFailure::WrongType, code};
    case EWOULDBLOCK: return {SharedFileFailure::Locked, code};
    default: return {SharedFileFailure::System, code};
    }
}

FileStatus FileStatus::from(const struct stat& status)
{
    return {fileType(status.st_mode),
            status.st_uid,
            static_cast<mode_t>(status.st_mode & 07777),
            static_cast<qint64>(status.st_size),
            {status.st_dev, status.st_ino},
            static_cast<qint64>(status.st_mtim.tv_sec),
            static_cast<qint64>(status.st_mtim.tv_nsec)};
}

SharedFileResult<FileStatus> FileStatus::lookup(const QString& path)
{
    const std::optional<QByteArray> encoded = SharedFileCalls::encodedPath(path);
    if (!encoded)
        return SharedFileError{SharedFileFailure::InvalidName};
    return SharedFileCalls::statAt(AT_FDCWD, *encoded);
}

uid_t AccessChecks::currentUser()
{
    return ::getuid();
}

std::optional<SharedFileFailure> AccessChecks::refusal(const FileStatus& status) const
{
    if (owner && status.owner != *owner)
        return SharedFileFailure::WrongOwner;
    if ((status.permissions & forbiddenBits) != 0 || (status.permissions & requiredBits) != requiredBits
        || (exactPermissions && status.permissions != *exactPermissions))
        return SharedFileFailure::UnsafePermissions;
    return std::nullopt;
}

SharedFile::SharedFile(OwnedFd fd, const FileStatus& status, qint64 maximumSize)
    : m_fd(std::move(fd)), m_status(status), m_maximumSize(maximumSize)
{
}

SharedFileResult<SharedFile> SharedFile::open(const SharedFolder& folder, const QString& name, SizeRange size,
                                              const AccessChecks& access)
{
    const std::optional<QByteArray> entry = SharedFileCalls::entryName(name);
    if (!entry)
        return SharedFileError{SharedFileFailure::InvalidName};
    return openAt(folder.descriptor().get(), *entry, size, access);
}

SharedFileResult<SharedFile> SharedFile::open(const QString& path, SizeRange size, const AccessChecks& access)
{
    const std::optional<QByteArray> encoded = SharedFileCalls::encodedPath(path);
    if (!encoded)
        return SharedFileError{SharedFileFailure::InvalidName};
    return openAt(AT_FDCWD, *encoded, size, access);
}

SharedFileResult<SharedFile> SharedFile::openAt(int folderFd, const QByteArray& name, SizeRange size,
                                                const AccessChecks& access)
{
    OwnedFd fd(::openat(folderFd, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!fd.isValid())
        return SharedFileError::fromErrno(errno);
    SharedFileResult<FileStatus> status = SharedFileCalls::statOpen(fd.get());
    if (!status)
        return status.error();
    if (status.value().type != FileType::Regular)
        return SharedFileError{SharedFileFailure::WrongType};
    if (const std::optional<SharedFileFailure> refusal = access.refusal(status.value()))
        return SharedFileError{*refusal};
    if (status.value().size < size.minimum)
        return SharedFileError{SharedFileFailure::TooSmall};
    if (status.value().size > size.maximum)
        return SharedFileError{SharedFileFailure::TooLarge};
    return SharedFile(std::move(fd), status.value(), size.maximum);
}

SharedFileResult<QByteArray> SharedFile::readAll() const
{
    // Sized for what fstat reported, grown up to the limit only for a file that grew since.
    QByteArray bytes;
    qint64 capacity = std::clamp<qint64>(m_status.size, 0, m_maximumSize);
    qint64 count = 0;
    for (;;) {
        bytes.resize(capacity);
        const qint64 read = readFully(m_fd.get(), bytes.data() + count, capacity - count, count);
        if (read < 0)
            return SharedFileError{SharedFileFailure::System, errno};
        count += read;
        if (count < capacity || capacity == m_maximumSize)
            break;
        capacity = std::min(m_maximumSize, std::max<qint64>(capacity * 2, 4096));
    }
    bytes.truncate(count);
    if (count == m_maximumSize) {
        char probe = 0;
        const qint64 beyond = readFully(m_fd.get(), &probe, 1, count);
        if (beyond < 0)
            return SharedFileError{SharedFileFailure::System, errno};
        if (beyond > 0)
            return SharedFileError{SharedFileFailure::TooLarge};
    }
    return bytes;
}
