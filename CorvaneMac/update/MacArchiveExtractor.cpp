#include "update/MacArchiveExtractor.h"

#include "platform/OffMainThread.h"
#include "platform/OwnedFd.h"
#include "update/MacSelfUpdateError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>
#include <climits>
#include <fcntl.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacSelfUpdateError::Kind;

[[noreturn]] void fail(Kind kind)
{
    throw MacSelfUpdateError(kind);
}

// Every piece a plain name: no empty piece (so no leading "/"), no "." or "..".
bool isPlainRelativeName(const QString& name)
{
    const QStringList pieces = name.split(u'/');
    return std::none_of(pieces.begin(), pieces.end(),
                        [](const QString& piece) { return piece.isEmpty() || piece == "."_L1 || piece == ".."_L1; });
}

// The names seen so far, letter case folded. Refuses a name given twice, a file where a folder
// was, and anything under a file.
class EntryNames {
public:
    bool add(const QString& name, bool isFolder)
    {
        const QStringList pieces = name.toCaseFolded().split(u'/');
        QString path;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            path += pieces.at(i);
            const bool last = i == pieces.size() - 1;
            const auto seen = m_kinds.constFind(path);
            if (seen == m_kinds.cend())
                m_kinds.insert(path, last ? (isFolder ? Seen::folder : Seen::file) : Seen::impliedFolder);
            else if (last && isFolder && *seen == Seen::impliedFolder)
                m_kinds.insert(path, Seen::folder);
            else if (last || *seen == Seen::file)
                return false;
            path += u'/';
        }
        return true;
    }

private:
    enum class Seen { file, folder, impliedFolder };
    QHash<QString, Seen> m_kinds;
};

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Checks the entry and points it into the destination with its cut-down mode.
void prepareEntry(archive_entry* entry, const QByteArray& destination, EntryNames& names)
{
    const mode_t type = archive_entry_filetype(entry);
    const char* rawName = archive_entry_pathname_utf8(entry);
    if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) || archive_entry_is_encrypted(entry)
        || !rawName)
        fail(Kind::unexpectedContents);
    QString name = QString::fromUtf8(rawName);
    if (type == AE_IFDIR && name.endsWith(u'/'))
        name.chop(1);
    const bool isFolder = type == AE_IFDIR;
    if (!isPlainRelativeName(name) || !names.add(name, isFolder))
        fail(Kind::unexpectedContents);
    // The disk writer takes paths, not a folder descriptor; the destination is a canonical path,
    // so no link lies on the way, and the name was checked above. Past PATH_MAX the writer would
    // change the process's working folder, which other threads rely on.
    const QByteArray path = destination + '/' + name.toUtf8();
    if (path.size() >= PATH_MAX)
        fail(Kind::unexpectedContents);
    archive_entry_update_pathname_utf8(entry, path.constData());
    archive_entry_set_perm(entry, isFolder || (archive_entry_perm(entry) & 0111) ? 0755 : 0644);
}

void copyData(archive* reader, archive* writer, qint64& written, qint64 limit)
{
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int read = archive_read_data_block(reader, &block, &size, &offset);
        if (read == ARCHIVE_EOF)
            return;
        if (read != ARCHIVE_OK)
            fail(Kind::extractionFailed);
        written += qint64(size);
        if (written > limit)
            fail(Kind::unexpectedContents);
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
            fail(Kind::extractionFailed);
    }
}

void extractNow(const QString& archivePath, const QString& destinationPath, MacArchiveExtractor::Limits limits)
{
    const QString canonical = QFileInfo(destinationPath).canonicalFilePath();
    const OwnedFd file(::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const Reader reader(archive_read_new(), archive_read_free);
    const Writer writer(archive_write_disk_new(), archive_write_free);
    if (canonical.isEmpty() || !file.isValid() || !reader || !writer)
        fail(Kind::extractionFailed);
    archive_read_support_format_zip(reader.get());
    // No owners, times, ACLs, attributes or flags are restored; modes are set as prepared.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                     | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    if (archive_read_open_fd(reader.get(), file.get(), 64 * 1024) != ARCHIVE_OK)
        fail(Kind::extractionFailed);

    const QByteArray destination = canonical.toUtf8();
    EntryNames names;
    qint64 entries = 0;
    qint64 written = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        if (next != ARCHIVE_OK)
            fail(Kind::extractionFailed);
        if (++entries > limits.entries)
            fail(Kind::unexpectedContents);
        prepareEntry(entry, destination, names);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            fail(Kind::extractionFailed);
        copyData(reader.get(), writer.get(), written, limits.bytes);
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            fail(Kind::extractionFailed);
    }
    // Folders get their modes only now.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        fail(Kind::extractionFailed);
}

}  // namespace

QCoro::Task<> MacArchiveExtractor::extract(QString archive, QString destination)
{
    auto work = [archive = std::move(archive), destination = std::move(destination), limits = m_limits] {
        extractNow(archive, destination, limits);
    };
    co_await runOffMainThread(std::move(work));
}
