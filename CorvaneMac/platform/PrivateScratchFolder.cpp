#include "platform/PrivateScratchFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

constexpr mode_t PrivateMode = 0700;

}  // namespace

std::optional<QString> PrivateScratchFolder::path()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return std::nullopt;
    return QDir(runtime).filePath(u"corvane"_s);
}

AccessChecks PrivateScratchFolder::access()
{
    return AccessChecks().forbidding(077);
}

SharedFileResult<SharedFolder> PrivateScratchFolder::open()
{
    const std::optional<QString> folder = path();
    if (!folder)
        return SharedFileError{SharedFileFailure::Missing};
    return open(*folder);
}

SharedFileResult<SharedFolder> PrivateScratchFolder::open(const QString& folder)
{
    if (folder.isEmpty())
        return SharedFileError{SharedFileFailure::InvalidName};
    if (::mkdir(QFile::encodeName(folder).constData(), PrivateMode) != 0 && errno != EEXIST)
        return SharedFileError::fromErrno(errno);
    // The mode is checked and changed through the opened folder, so a swapped path changes nothing.
    SharedFileResult<SharedFolder> opened = SharedFolder::open(folder, AccessChecks().forbidding(0));
    if (!opened)
        return opened;
    if (opened.value().status().permissions != PrivateMode
        && ::fchmod(opened.value().descriptor().get(), PrivateMode) != 0)
        return SharedFileError{SharedFileFailure::UnsafePermissions, errno};
    return opened;
}
