#include "hub/DesktopBootstrap.h"

#include "hub/MacDesktopPairingRecord.h"
#include "platform/Logging.h"
#include "platform/SharedFile.h"
#include "platform/SharedFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

AccessChecks folderChecks(uid_t owner)
{
    return AccessChecks().withOwner(owner);
}

// Reads, saves and removes one bootstrap file of an opened folder; none when the file is not
// acceptable. A failing save passes through and leaves the file in place.
QCoro::Task<std::optional<Pairing>> importBootstrapFile(qint64 limit, SharedFolder folder, QString name,
                                                        SavePairing save, uid_t owner)
{
    // Only a regular file is ever opened: opening a device or a FIFO could act on it.
    const SharedFileResult<FileStatus> entry = folder.lookup(name);
    if (!entry || entry.value().type != FileType::Regular)
        co_return std::nullopt;
    const SharedFileResult<SharedFile> file =
        SharedFile::open(folder, name, {1, limit}, AccessChecks().withOwner(owner).withExactPermissions(0600));
    if (!file)
        co_return std::nullopt;
    const SharedFileResult<QByteArray> bytes = file.value().readAll();
    if (!bytes || bytes.value().size() != file.value().status().size)
        co_return std::nullopt;  // changed while it was read
    const std::optional<MacDesktopPairingRecord> record =
        MacDesktopPairingRecord::decode(bytes.value(), MacDesktopPairingRecord::Form::bootstrapFile);
    if (!record)
        co_return std::nullopt;

    co_await save(record->pairing);

    const SharedFileResult<> removed = folder.removeIfUnchanged(name, file.value().status().identity);
    if (!removed && removed.failure() != SharedFileFailure::Replaced)
        qCCritical(lcDesktopBootstrap, "Could not remove the saved desktop bootstrap file.");
    co_return record->pairing;
}

std::error_code posixError(const SharedFileError& error)
{
    if (error.failure == SharedFileFailure::WrongOwner || error.failure == SharedFileFailure::UnsafePermissions)
        return std::make_error_code(std::errc::permission_denied);
    return {error.code != 0 ? error.code : EIO, std::generic_category()};
}

}  // namespace

QStringList desktopBootstrapFiles()
{
    if (qEnvironmentVariableIsSet("CV_MAC_TEST_HOST"))
        return {};
    const QDir folder(QDir::homePath() + u"/.corvane"_s);
    return {folder.filePath(u"desktop-bootstrap.json"_s), folder.filePath(u"local-desktop-bootstrap.json"_s)};
}

QCoro::Task<std::optional<Pairing>> importDesktopBootstrapPairing(QStringList files, SavePairing save, uid_t owner)
{
    for (const QString& path : std::as_const(files)) {
        const QFileInfo location(path);
        SharedFileResult<SharedFolder> folder = SharedFolder::open(location.path(), folderChecks(owner));
        if (!folder)
            continue;
        QCoro::Task<std::optional<Pairing>> imported = importBootstrapFile(
            DesktopBootstrapFileLimit, std::move(folder).value(), location.fileName(), save, owner);
        try {
            std::optional<Pairing> pairing = co_await std::move(imported);
            if (pairing)
                co_return pairing;
        } catch (const std::exception&) {
            // The save failed; the file stays for a later start and the next one is tried.
        }
    }
    co_return std::nullopt;
}

std::error_code removeOwnedFile(const QString& path, uid_t owner)
{
    const QFileInfo location(path);
    const SharedFileResult<SharedFolder> folder = SharedFolder::open(location.path(), folderChecks(owner));
    if (!folder)
        return posixError(folder.error());
    if (const SharedFileResult<> locked = folder.value().tryLockExclusive(); !locked)
        return posixError(locked.error());
    if (const SharedFileResult<> removed = folder.value().remove(location.fileName()); !removed)
        return posixError(removed.error());
    return {};
}
