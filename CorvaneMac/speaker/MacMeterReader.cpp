/*
 * Reads the speaker agent's playback state from small fixed-size files and turns it into a meter
 * reading. A look checks the off entry, tries the v2 block and then v1, and notes whether the
 * speaking entry exists; it keeps the raw block, and parsing waits until a time is given. The same
 * path runs in a cached mode, where any step that would have to wait for the disk throws and the
 * whole look is given up. Doubtful input ends as unavailable, not as a guess.
 */
#include "speaker/MacMeterReader.h"

#include "hub/DisplayText.h"
#include "platform/OwnedFd.h"
#include "platform/TextHelpers.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr qsizetype V2Size = 512;
constexpr qsizetype V1Size = 128;
constexpr int ReadAttempts = 3;
constexpr double HeartbeatLimit = 0.45;
constexpr double SilentAfter = 0.28;
constexpr qsizetype VoiceReadScalars = 256;
constexpr qsizetype VoiceScalars = 48;
constexpr qsizetype MetadataCharacters = 256;

struct Field {
    qsizetype offset;
    qsizetype width;
};

// The v2 texts adjoin: voice at 48 to 95, title to 223, agent to 271, origin to 335 and thread to
// 495, clear of the closing sequence at 508. In v1 the voice starts at 44, where v2 keeps its
// flags, so flags are read from v2 blocks only.
constexpr Field V2Voice{48, 48};
constexpr Field V1Voice{44, 48};
constexpr Field Title{96, 128};
constexpr Field Agent{224, 48};
constexpr Field Origin{272, 64};
constexpr Field Thread{336, 160};
constexpr qsizetype FlagsOffset = 44;
constexpr quint32 OpeningFlag = 1;

using Entry = MacMeterReader::Entry;

quint32 u32At(QByteArrayView block, qsizetype offset)
{
    return qFromLittleEndian<quint32>(block.constData() + offset);
}

double f64At(QByteArrayView block, qsizetype offset)
{
    // Reading through a byte pointer needs no alignment, which the doubles at offsets 12 and 20 do
    // not have.
    return qFromLittleEndian<double>(block.constData() + offset);
}

double f32At(QByteArrayView block, qsizetype offset)
{
    return qFromLittleEndian<float>(block.constData() + offset);
}

// sequence: the first four bytes, read again after the block.
bool isConsistent(QByteArrayView block, quint32 sequence)
{
    // Zero and odd values are refused even when all copies agree, since an odd one marks a rewrite
    // in progress.
    return sequence != 0 && sequence % 2 == 0 && u32At(block, 0) == sequence
        && u32At(block, block.size() - 4) == sequence;
}

// The field's bytes up to the first NUL, as UTF-8 with invalid sequences replaced.
QString textAt(QByteArrayView block, Field field)
{
    const QByteArrayView bytes = block.sliced(field.offset, field.width);
    const qsizetype end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.first(end));
}

QString scalarPrefix(const QString& text, qsizetype count)
{
    qsizetype taken = 0;
    // Counts code points, not UTF-16 units, and cuts where the first surplus one starts, so a
    // surrogate pair is not split.
    for (auto it = CodePoints(text).begin(), end = CodePoints(text).end(); it != end; ++it) {
        if (taken++ == count)
            return text.first(it.offset());
    }
    return text;
}

QString voiceAt(QByteArrayView block, Field field)
{
    const QString read = scalarPrefix(textAt(block, field), VoiceReadScalars);
    const QString cleaned = trimmedWhiteSpace(sanitizedDisplayText(read));
    // Trimmed again because the cut may fall right after a space.
    return trimmedWhiteSpace(scalarPrefix(cleaned, VoiceScalars));
}

std::optional<QString> metadataTextAt(QByteArrayView block, Field field)
{
    QString text = trimmedWhiteSpaceAndNewlines(
        graphemePrefix(sanitizedDisplayText(textAt(block, field)), MetadataCharacters));
    return text.isEmpty() ? std::nullopt : std::optional(std::move(text));
}

std::optional<MacMeterMetadata> metadataOf(QByteArrayView block)
{
    MacMeterMetadata metadata{metadataTextAt(block, Title), metadataTextAt(block, Agent),
                              metadataTextAt(block, Origin), metadataTextAt(block, Thread),
                              (u32At(block, FlagsOffset) & OpeningFlag) != 0};
    return metadata.hasContent() ? std::optional(std::move(metadata)) : std::nullopt;
}

// Thrown by a cached look that would have to wait; the cached read gives up then.
struct WouldWait {};

// Opens path; a cached open only finds what the kernel's lookup cache holds.
int openPath(const QByteArray& path, int flags, bool cached)
{
    if (!cached)
        return ::open(path.constData(), flags);
    // Called as a raw system call with its own argument struct. A missing file is an ordinary
    // result here and returns -1 with errno set; only errors that mean the cache cannot answer are
    // thrown.
    open_how how{};
    how.flags = quint64(flags);
    how.resolve = RESOLVE_CACHED;
    const int fd = int(::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how));
    // Kernels before 5.12 know no cached lookup (EINVAL, or ENOSYS without openat2).
    if (fd < 0 && (errno == EAGAIN || errno == EINVAL || errno == ENOSYS))
        throw WouldWait{};
    return fd;
}

// The link itself is looked at, never its target. ENOENT is absence; any other failure is an error.
Entry entryAt(const QByteArray& path, bool cached)
{
    struct stat status;
    if (!cached) {
        if (::lstat(path.constData(), &status) == 0)
            return S_ISREG(status.st_mode) ? Entry::regular : Entry::other;
        return errno == ENOENT ? Entry::absent : Entry::error;
    }
    // With O_PATH and O_NOFOLLOW a link is opened itself, so fstat reports the link just as lstat
    // does in the other mode.
    const OwnedFd fd(openPath(path, O_PATH | O_NOFOLLOW | O_CLOEXEC, true));
    if (!fd.isValid())
        return errno == ENOENT ? Entry::absent : Entry::error;
    if (::fstat(fd.get(), &status) != 0)
        return Entry::error;
    return S_ISREG(status.st_mode) ? Entry::regular : Entry::other;
}

bool fullRead(int fd, char* into, qsizetype size, bool cached)
{
    // Reads at offset 0 without moving the file position, so each repeated read starts at the
    // front again. A short read counts as failure.
    if (!cached)
        return ::pread(fd, into, size_t(size), 0) == size;
    iovec part{into, size_t(size)};
    const ssize_t read = ::preadv2(fd, &part, 1, 0, RWF_NOWAIT);
    // EAGAIN means the data is not in the page cache, EOPNOTSUPP that the file system cannot read
    // without waiting.
    if (read < 0 && (errno == EAGAIN || errno == EOPNOTSUPP))
        throw WouldWait{};
    return read == size;
}

}  // namespace

MacMeterReading MacMeterReader::Look::at(double now) const
{
    // A settled look gives the same reading at any time. Otherwise the ages are worked out anew
    // for each now, so one stored block can turn from active to unavailable as its heartbeat grows
    // old.
    return settled ? *settled : parse(version, block, now, speaking);
}

MacMeterReader::Look MacMeterReader::look() const
{
    return lookAtFiles(false);
}

std::optional<MacMeterReader::Look> MacMeterReader::lookCached() const
{
    try {
        return lookAtFiles(true);
    } catch (const WouldWait&) {
        return std::nullopt;
    }
}

bool MacMeterReader::isLocal(const QString& folder)
{
    struct statfs status;
    if (::statfs(QFile::encodeName(folder).constData(), &status) != 0)
        return false;
    // Only the listed file systems count as local; an unknown type, like a failed query, gives
    // false. ext2 and ext3 share the number of ext4.
    switch (static_cast<unsigned long>(status.f_type)) {
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case EXT4_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

MacMeterReader::Look MacMeterReader::lookAtFiles(bool cached) const
{
    // Any entry named off disables the meter, even a dangling link, and so does a failure to look;
    // only proven absence lets the look go on.
    if (entryAt(entryPath("off"), cached) != Entry::absent)
        return Look::of(MacMeterReading::unavailable());

    QByteArray block;
    switch (readBlock(Version::v2, block, cached)) {
    case Lookup::read:
        return found(Version::v2, std::move(block), cached);
    case Lookup::failed:
        return Look::of(MacMeterReading::unavailable());
    // An absent or unfit v2 file leaves room for v1, but a v2 file that could not be opened or
    // read steadily ends the look.
    case Lookup::missing:
    case Lookup::unfit:
        break;
    }
    switch (readBlock(Version::v1, block, cached)) {
    case Lookup::read:
        return found(Version::v1, std::move(block), cached);
    case Lookup::missing:
        // Legacy, meaning no meter is offered, needs v1 to be missing; an unfit or failing v1 file
        // gives unavailable.
        return Look::of(MacMeterReading::legacy());
    case Lookup::unfit:
    case Lookup::failed:
        break;
    }
    return Look::of(MacMeterReading::unavailable());
}

MacMeterReader::Lookup MacMeterReader::readBlock(Version version, QByteArray& block, bool cached) const
{
    const qsizetype size = version == Version::v2 ? V2Size : V1Size;
    const QByteArray path = entryPath(version == Version::v2 ? "mac-playback-v2" : "mac-playback-v1");
    // O_NONBLOCK keeps a FIFO under this name from hanging the open, and O_NOFOLLOW makes a link
    // fail. The checks below use the open descriptor, so they apply to the very file that is read.
    const OwnedFd fd(openPath(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, cached));
    if (!fd.isValid())
        return errno == ENOENT ? Lookup::missing : Lookup::failed;
    struct stat status;
    // Mode 0600 passes, 0640 does not: group and others may have no access. The exact size keeps
    // the fixed offsets valid.
    const bool fit = ::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::getuid()
        && (status.st_mode & 077) == 0 && status.st_size == size;
    if (!fit)
        return Lookup::unfit;

    const auto readFront = [&fd, cached](char* into, qsizetype length) {
        return fullRead(fd.get(), into, length, cached);
    };
    return readSequenced(size, readFront, block) ? Lookup::read : Lookup::failed;
}

bool MacMeterReader::readSequenced(qsizetype size, const FrontRead& readFront, QByteArray& block)
{
    // The writer makes the sequence odd while it rewrites the block, and both copies the same new
    // even value when it is done. A block read while it was being rewritten can still show equal
    // ends, so the sequence is read once more after it.
    block.resize(size);
    QByteArray sequence(4, '\0');
    // Only an inconsistent block is tried again, at once and without a pause; a failed read ends
    // the loop.
    for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
        if (!readFront(block.data(), size) || !readFront(sequence.data(), 4))
            return false;
        if (isConsistent(block, u32At(sequence, 0)))
            return true;
    }
    return false;
}

MacMeterReader::Look MacMeterReader::found(Version version, QByteArray block, bool cached) const
{
    return {std::nullopt, version, std::move(block), entryAt(entryPath("speaking"), cached)};
}

MacMeterReading MacMeterReader::parse(Version version, QByteArrayView block, double now, Entry speaking)
{
    // The size check must come first, as every offset below relies on it.
    if (block.size() != (version == Version::v2 ? V2Size : V1Size) || !isConsistent(block, u32At(block, 0)))
        return MacMeterReading::unavailable();
    if (block.sliced(4, 4) != (version == Version::v2 ? "CVM2" : "CVM1"))
        return MacMeterReading::unavailable();
    const quint32 state = u32At(block, 8);
    if (state == 0)
        return MacMeterReading::ended();
    if (state != 1)
        return MacMeterReading::unavailable();

    const double heartbeatAge = now - f64At(block, 12);
    // Written as a negated range so that a NaN age fails too. A heartbeat at 10.0 holds at 10.4,
    // is too old at 10.5, and is refused at 9.9.
    if (!(heartbeatAge >= 0 && heartbeatAge < HeartbeatLimit))
        return MacMeterReading::unavailable();
    switch (speaking) {
    case Entry::absent:
        // A live heartbeat without the speaking entry means that the voice has stopped, not that
        // the meter is broken.
        return MacMeterReading::ended();
    case Entry::other:
    case Entry::error:
        return MacMeterReading::unavailable();
    case Entry::regular:
        break;
    }
    const double audioAge = now - f64At(block, 20);
    if (!std::isfinite(audioAge) || audioAge < 0)
        return MacMeterReading::unavailable();

    MacMeterFrame frame;
    for (int band = 0; band < MacMeterFrame::BandCount; ++band) {
        const double value = f32At(block, 28 + 4 * band);
        // One band outside 0 to 1, or NaN, rejects the whole reading, so later code can rely on
        // the range.
        if (!(value >= 0 && value <= 1))
            return MacMeterReading::unavailable();
        frame.bands[band] = value;
    }
    // Old audio darkens the bands but leaves the reading active: with audio 0.3 s old and a
    // heartbeat 0.1 s old, voice and metadata still show.
    if (audioAge >= SilentAfter)
        frame.bands = {};
    frame.voice = voiceAt(block, version == Version::v2 ? V2Voice : V1Voice);
    if (version == Version::v2)
        frame.metadata = metadataOf(block);
    return MacMeterReading::active(std::move(frame));
}

QByteArray MacMeterReader::entryPath(const char* name) const
{
    return QFile::encodeName(m_root + u'/' + QLatin1StringView(name));
}
