#include "update/MacAppInstaller.h"

#include "update/MacBundle.h"
#include "update/MacSelfUpdateError.h"
#include "update/ReleaseVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacSelfUpdateError::Kind;

// Waits while the old process lives (at most 150 × 0.2 s), then becomes the new one. The values
// arrive as positional parameters, so no path is ever read as script text.
const QString RelaunchScript = uR"(i=0; while kill -0 "$1" 2>/dev/null && [ "$i" -lt 150 ]; do sleep 0.2; i=$((i+1)); done; exec "$2/bin/CorvaneMac")"_s;

int systemExchange(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    return ::renameat2(fromFolder, from, toFolder, to, flags);
}

[[noreturn]] void fail(Kind kind)
{
    throw MacSelfUpdateError(kind);
}

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

QByteArray executableOf(const QByteArray& app)
{
    return app + "/bin/CorvaneMac";
}

bool isRegularExecutable(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IXUSR);
}

bool isRealFolder(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isWritable(const QByteArray& path)
{
    return ::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Unknown counts as writable: the write-access test decides then.
bool isReadOnlyMount(const QByteArray& path)
{
    struct statvfs status {};
    return ::statvfs(path.constData(), &status) == 0 && (status.f_flag & ST_RDONLY);
}

// Whatever is at the path goes, a folder with all it holds; a link is removed, never followed.
bool removeEntry(const QByteArray& path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return errno == ENOENT;
    if (S_ISDIR(status.st_mode))
        return QDir(QFile::decodeName(path)).removeRecursively();
    return ::unlink(path.constData()) == 0;
}

bool move(const QByteArray& from, const QByteArray& to)
{
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
}

// The copy now at the path is whole: its manifest names the application and a release, and its
// executable is a regular executable file.
bool readsBack(const QByteArray& app)
{
    const MacBundle bundle(QFile::decodeName(app));
    return bundle.infoText(MacBundle::IdentifierKey) && ReleaseVersion::fromBundle(bundle) && isRegularExecutable(executableOf(app));
}

}  // namespace

MacAppInstaller::MacAppInstaller(bool relaunchAllowed, Exchange exchange)
    : m_relaunchAllowed(relaunchAllowed), m_exchange(exchange ? exchange : systemExchange)
{
}

void MacAppInstaller::checkLocation(const QString& installedApp) const
{
    const QString app = absoluteClean(installedApp);
    const QByteArray appPath = QFile::encodeName(app);
    const QByteArray folderPath = QFile::encodeName(QFileInfo(app).path());
    // A build tree keeps its executable beside the manifest, with no bin folder; an AppImage runs
    // from a read-only mount named ".mount_…" that goes when it ends.
    const bool installedForm = isRealFolder(appPath) && isRegularExecutable(executableOf(appPath));
    const bool fits = installedForm && !app.contains("/.mount_"_L1) && !isReadOnlyMount(folderPath)
        && !isReadOnlyMount(appPath) && isWritable(folderPath) && isWritable(appPath);
    if (!fits)
        fail(Kind::notWritable);
}

void MacAppInstaller::install(const QString& installedApp, const QString& newCopy) const
{
    const QByteArray installed = QFile::encodeName(absoluteClean(installedApp));
    const QByteArray copy = QFile::encodeName(absoluteClean(newCopy));
    const QByteArray backup = installed + ".prev";
    if (!removeEntry(backup))
        fail(Kind::installFailed);
    if (m_exchange(AT_FDCWD, copy.constData(), AT_FDCWD, installed.constData(), RENAME_EXCHANGE) == 0)
        swapIn(installed, copy, backup);
    else if (errno == EINVAL || errno == ENOSYS)
        moveTwiceIn(installed, copy, backup);
    else
        fail(Kind::installFailed);
    // The old copy, which the running process may still be reading, goes only once the new one is
    // in place; files held open stay readable.
    removeEntry(backup);
}

// After the exchange the new copy is in place and the old one where the new one was.
void MacAppInstaller::swapIn(const QByteArray& installed, const QByteArray& newCopy, const QByteArray& backup) const
{
    if (!move(newCopy, backup)) {
        m_exchange(AT_FDCWD, newCopy.constData(), AT_FDCWD, installed.constData(), RENAME_EXCHANGE);
        fail(Kind::installFailed);
    }
    if (!readsBack(installed)) {
        if (m_exchange(AT_FDCWD, backup.constData(), AT_FDCWD, installed.constData(), RENAME_EXCHANGE) == 0)
            removeEntry(backup);
        fail(Kind::installFailed);
    }
}

// Where the file system cannot exchange: the old copy moves aside, then the new one in, with
// nothing at the path between the two moves.
void MacAppInstaller::moveTwiceIn(const QByteArray& installed, const QByteArray& newCopy, const QByteArray& backup) const
{
    if (!move(installed, backup))
        fail(Kind::installFailed);
    if (!move(newCopy, installed) || !readsBack(installed)) {
        removeEntry(installed);
        move(backup, installed);
        fail(Kind::installFailed);
    }
}

bool MacAppInstaller::relaunch(const QString& installedApp) const
{
    return m_relaunchAllowed && relaunchAfter(QCoreApplication::applicationPid(), installedApp);
}

bool MacAppInstaller::relaunchAfter(qint64 pid, const QString& installedApp)
{
    QProcess shell;
    shell.setProgram(u"/bin/sh"_s);
    shell.setArguments({u"-c"_s, RelaunchScript, u"sh"_s, QString::number(pid), installedApp});
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.setStandardErrorFile(QProcess::nullDevice());
    return shell.startDetached();
}
