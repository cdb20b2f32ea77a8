/*
 * Decides whether an unpacked update is accepted, reporting refusal by exception. verify() checks
 * the signature first, so a throw there leaves the files unread. Both file checks then go to
 * runOffMainThread as one closure that owns its strings.
 */
#include "update/MacCodeVerifier.h"

#include "platform/OffMainThread.h"
#include "update/MacBundle.h"
#include "update/MacSelfUpdateError.h"

#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacSelfUpdateError::Kind;

// 0 stands for failure: it is neither file nor folder, so the checks refuse the path. lstat
// reports a link itself, not its target.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

}  // namespace

MacCodeVerifier::MacCodeVerifier(MacUpdateSignature signature) : m_signature(std::move(signature)) {}

QCoro::Task<> MacCodeVerifier::verify(QString app, QString bundleIdentifier, ReleaseVersion release, UpdatePackage package,
                                      qint64 installedBuild)
{
    m_signature.verify(bundleIdentifier, release, package);
    auto check = [app = std::move(app), bundleIdentifier = std::move(bundleIdentifier), feedBuild = release.build,
                  installedBuild] {
        checkManifest(app, bundleIdentifier, feedBuild, installedBuild);
        checkContents(app);
    };
    co_await runOffMainThread(std::move(check));
}

void MacCodeVerifier::checkManifest(const QString& app, const QString& bundleIdentifier, qint64 feedBuild, qint64 installedBuild)
{
    const MacBundle bundle(app);
    // A missing identifier is an empty optional, which differs from every string, so it is refused
    // too.
    if (bundle.infoText(MacBundle::IdentifierKey) != bundleIdentifier)
        throw MacSelfUpdateError(Kind::bundleMismatch);
    const QString build = bundle.infoText(MacBundle::BuildKey).value_or(QString());
    bool whole = false;
    const qint64 number = build.toLongLong(&whole);
    // With feed build 42, "42" passes over installed 41 but not over 42. A number too large for
    // qint64 leaves `whole` false.
    if (build.isEmpty() || containsNonDigit(build) || !whole || number != feedBuild || number <= installedBuild)
        throw MacSelfUpdateError(Kind::downgrade);
}

void MacCodeVerifier::checkContents(const QString& app)
{
    const mode_t executable = modeOf(app + u"/bin/CorvaneMac"_s);
    if (!S_ISDIR(modeOf(app)) || !S_ISREG(executable) || !(executable & S_IXUSR))
        throw MacSelfUpdateError(Kind::unexpectedContents);
    // The iterator does not list the folder itself, hence the separate check above. Hidden and
    // System bring in dotfiles, dangling links and special files, which would otherwise go unseen.
    QDirIterator it(app, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const mode_t mode = modeOf(it.next());
        if (!S_ISREG(mode) && !S_ISDIR(mode))
            throw MacSelfUpdateError(Kind::unexpectedContents);
    }
}
