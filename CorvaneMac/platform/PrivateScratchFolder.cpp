#include "platform/PrivateScratchFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace PrivateScratchFolder {

std::optional<QString> path()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return std::nullopt;
    return QDir(runtime).filePath(u"corvane"_s);
}

AccessChecks access()
{
    return AccessChecks().forbidding(077);
}

SharedFileResult<SharedFolder> open(const QString& folder)
{
    if (folder.isEmpty())
        return SharedFileError{SharedFileFailure::InvalidName};
    // An existing entry is left as it is; the checks below decide whether it may be used.
    if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST)
        return SharedFileError::fromErrno(errno);
    return SharedFolder::open(folder, access());
}

}  // namespace PrivateScratchFolder
