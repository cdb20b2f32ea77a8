#include "hub/DesktopBootstrap.h"

#include "hub/MacDesktopPairingRecord.h"
#include "platform/Logging.h"
#include "platform/SharedFile.h"
#include "platform/SharedFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

AccessChecks folderChecks(uid_t owner)
{
    return AccessChecks().withOwner(owner);
}

// What the log says of a file it refused; never anything of its contents.
QString refusal(FileType type)
{
    switch (type) {
    case FileType::SymbolicLink:
        return u"it is a symbolic link"_s;
    case FileType::Folder:
        return u"it is a folder"_s;
    default:
        return u"it is not a regular file"_s;
    }
}

QString refusal(const SharedFileError& error, qint64 limit)
{
    switch (error.failure) {
    case SharedFileFailure::SymbolicLink:
        return refusal(FileType::SymbolicLink);
    case SharedFileFailure::WrongType:
        return refusal(FileType::Other);
    case SharedFileFailure::WrongOwner:
        return u"it belongs to another user"_s;
    case SharedFileFailure::UnsafePermissions:
        return u"its mode is not 0600"_s;
    case SharedFileFailure::TooSmall:
        return u"it is empty"_s;
    case SharedFileFailure::TooLarge:
        return u"it is larger than %1 bytes"_s.arg(limit);
    default:
        return u"it could not be read (%1)"_s.arg(QString::fromLocal8Bit(std::strerror(error.code != 0 ? error.code : EIO)));
    }
}

QString folderRefusal(const SharedFileError& error)
{
    switch (error.failure) {
    case SharedFileFailure::SymbolicLink:
        return u"its folder is a symbolic link"_s;
    case SharedFileFailure::WrongType:
        return u"its folder is not a folder"_s;
    case SharedFileFailure::WrongOwner:
        return u"its folder belongs to another user"_s;
    case SharedFileFailure::UnsafePermissions:
        return u"its folder can be written by group or others"_s;
    default:
        return u"its folder could not be opened (%1)"_s.arg(
            QString::fromLocal8Bit(std::strerror(error.code != 0 ? error.code : EIO)));
    }
}

void logRefusal(const QString& path, const QString& reason)
{
    qCWarning(lcDesktopBootstrap, "Ignored the desktop bootstrap file %s: %s.", qUtf8Printable(path),
              qUtf8Printable(reason));
}

// Reads, saves and removes one bootstrap file of an opened folder; none when the file is not
// acceptable, which the log tells once, with the reason. A missing file is no refusal. A failing
// save passes through and leaves the file in place.
QCoro::Task<std::optional<Pairing>> importBootstrapFile(qint64 limit, SharedFolder folder, QString path,
                                                        SavePairing save, uid_t owner)
{
    const QString name = QFileInfo(path).fileName();
    // Only a regular file is ever opened: opening a device or a FIFO could act on it.
    const SharedFileResult<FileStatus> entry = folder.lookup(name);
    if (!entry) {
        if (entry.failure() != SharedFileFailure::Missing)
            logRefusal(path, refusal(entry.error(), limit));
        co_return std::nullopt;
    }
    if (entry.value().type != FileType::Regular) {
        logRefusal(path, refusal(entry.value().type));
        co_return std::nullopt;
    }
    const SharedFileResult<SharedFile> file =
        SharedFile::open(folder, name, {1, limit}, AccessChecks().withOwner(owner).withExactPermissions(0600));
    if (!file) {
        if (file.failure() != SharedFileFailure::Missing)
            logRefusal(path, refusal(file.error(), limit));
        co_return std::nullopt;
    }
    const SharedFileResult<QByteArray> bytes = file.value().readAll();
    if (!bytes || bytes.value().size() != file.value().status().size) {
        logRefusal(path, bytes ? u"it changed while it was read"_s : refusal(bytes.error(), limit));
        co_return std::nullopt;
    }
    const std::optional<MacDesktopPairingRecord> record =
        MacDesktopPairingRecord::decode(bytes.value(), MacDesktopPairingRecord::Form::bootstrapFile);
    if (!record) {
        logRefusal(path, u"it holds no pairing (bad JSON, or a missing or unusable address or token)"_s);
        co_return std::nullopt;
    }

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
    QString refusedFolder;
    for (const QString& path : std::as_const(files)) {
        const QFileInfo location(path);
        SharedFileResult<SharedFolder> folder = SharedFolder::open(location.path(), folderChecks(owner));
        if (!folder) {
            // A folder that is not there holds no file; one refused is told once for all its files.
            if (folder.failure() != SharedFileFailure::Missing && refusedFolder != location.path())
                logRefusal(path, folderRefusal(folder.error()));
            refusedFolder = location.path();
            continue;
        }
        QCoro::Task<std::optional<Pairing>> imported =
            importBootstrapFile(DesktopBootstrapFileLimit, std::move(folder).value(), path, save, owner);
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
