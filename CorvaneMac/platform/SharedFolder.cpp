#include "platform/SharedFolder.h"

#include "platform/detail/SharedFileCalls.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr SharedFileError invalidName{SharedFileFailure::InvalidName};

QByteArray temporaryName(const QByteArray& target)
{
    return '.' + target + '.' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper() + ".tmp";
}

// Writes, flushes to disk when asked and closes; the file is closed in every case.
SharedFileResult<> writeAndClose(OwnedFd file, const QByteArray& bytes, SharedFolder::Flush flush)
{
    if (!SharedFileCalls::writeAll(file.get(), bytes)
        || (flush == SharedFolder::Flush::toDisk && ::fsync(file.get()) != 0) || !file.close())
        return SharedFileError{SharedFileFailure::WriteFailed, errno};
    return std::monostate{};
}

// Linux refuses a link to a folder with ENOTDIR when O_DIRECTORY is given; callers want to know
// it was a link.
SharedFileError openFailure(int folderFd, const QByteArray& path, int code)
{
    if (code == ENOTDIR) {
        const SharedFileResult<FileStatus> entry = SharedFileCalls::statAt(folderFd, path);
        if (entry && entry.value().type == FileType::SymbolicLink)
            return {SharedFileFailure::SymbolicLink, code};
    }
    return SharedFileError::fromErrno(code);
}

}  // namespace

SharedFileResult<SharedFolder> SharedFolder::open(const QString& path, const AccessChecks& access)
{
    const std::optional<QByteArray> encoded = SharedFileCalls::encodedPath(path);
    if (!encoded)
        return invalidName;
    return openAt(AT_FDCWD, *encoded, access);
}

SharedFileResult<SharedFolder> SharedFolder::openFolder(const QString& name, const AccessChecks& access) const
{
    const std::optional<QByteArray> entry = SharedFileCalls::entryName(name);
    if (!entry)
        return invalidName;
    return openAt(m_fd.get(), *entry, access);
}

SharedFileResult<SharedFolder> SharedFolder::openAt(int folderFd, const QByteArray& path, const AccessChecks& access)
{
    OwnedFd fd(::openat(folderFd, path.constData(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isValid())
        return openFailure(folderFd, path, errno);
    SharedFileResult<FileStatus> status = SharedFileCalls::statOpen(fd.get());
    if (!status)
        return status.error();
    if (const std::optional<SharedFileFailure> refusal = access.refusal(status.value()))
        return SharedFileError{*refusal};
    return SharedFolder(std::move(fd), status.value());
}

SharedFileResult<FileStatus> SharedFolder::lookup(const QString& name) const
{
    const std::optional<QByteArray> entry = SharedFileCalls::entryName(name);
    if (!entry)
        return invalidName;
    return SharedFileCalls::statAt(m_fd.get(), *entry);
}

SharedFileResult<> SharedFolder::writeAtomically(const QString& name, const QByteArray& bytes, Flush flush) const
{
    const std::optional<QByteArray> target = SharedFileCalls::entryName(name);
    if (!target)
        return invalidName;
    const QByteArray temporary = temporaryName(*target);
    OwnedFd file(::openat(m_fd.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR));
    if (!file.isValid())
        return SharedFileError{SharedFileFailure::CreateFailed, errno};
    SharedFileResult<> result = writeAndClose(std::move(file), bytes, flush);
    if (result && ::renameat(m_fd.get(), temporary.constData(), m_fd.get(), target->constData()) != 0)
        result = SharedFileError{SharedFileFailure::RenameFailed, errno};
    if (!result)
        ::unlinkat(m_fd.get(), temporary.constData(), 0);
    return result;
}

SharedFileResult<QStringList> SharedFolder::entryNames() const
{
    // A description of its own, so the listing starts at the first entry whatever read the folder before.
    OwnedFd listing(::openat(m_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.isValid())
        return SharedFileError::fromErrno(errno);
    DIR* stream = ::fdopendir(listing.get());
    if (!stream)
        return SharedFileError::fromErrno(errno);
    listing.release();  // the stream owns it now
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(QFile::decodeName(name));
        errno = 0;
    }
    const int failure = errno;
    ::closedir(stream);
    if (failure != 0)
        return SharedFileError::fromErrno(failure);
    return names;
}

SharedFileResult<OwnedFd> SharedFolder::createExclusive(const QString& name) const
{
    const std::optional<QByteArray> entry = SharedFileCalls::entryName(name);
    if (!entry)
        return invalidName;
    OwnedFd file(::openat(m_fd.get(), entry->constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR));
    if (!file.isValid())
        return SharedFileError{SharedFileFailure::CreateFailed, errno};
    return file;
}

SharedFileResult<> SharedFolder::remove(const QString& name) const
{
    const std::optional<QByteArray> entry = SharedFileCalls::entryName(name);
    if (!entry)
        return invalidName;
    return unlink(*entry);
}

SharedFileResult<> SharedFolder::removeIfUnchanged(const QString& name, const FileIdentity& identity) const
{
    const std::optional<QByteArray> entry = SharedFileCalls::entryName(name);
    if (!entry)
        return invalidName;
    const SharedFileResult<FileStatus> current = SharedFileCalls::statAt(m_fd.get(), *entry);
    if (!current && current.failure() == SharedFileFailure::Missing)
        return std::monostate{};
    if (!current)
        return current.error();
    if (current.value().identity != identity)
        return SharedFileError{SharedFileFailure::Replaced};
    return unlink(*entry);
}

SharedFileResult<> SharedFolder::unlink(const QByteArray& name) const
{
    if (::unlinkat(m_fd.get(), name.constData(), 0) != 0 && errno != ENOENT)
        return SharedFileError::fromErrno(errno);
    return std::monostate{};
}

SharedFileResult<> SharedFolder::tryLockExclusive() const
{
    int result = 0;
    do
        result = ::flock(m_fd.get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return SharedFileError::fromErrno(errno);
    return std::monostate{};
}
