#pragma once

#include "speaker/MacMeterReading.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

// One look at the playback meter that the local speaker agent keeps in its root folder: the current
// 512-byte block "mac-playback-v2", or the older 128-byte "mac-playback-v1" when the current one is
// missing or fails its checks. Blocks are trusted only as regular files of this user that nobody
// else may read, and are read under the writer's sequence lock. A block is fresh while its heartbeat
// is younger than 0.45 s (system uptime), so a look is judged at a time, on the clock of whoever
// uses it. The reader keeps no state and only reads. look() blocks on the files: run it off the
// main thread. lookCached() never waits for a disk or a server, so a loop may call it on the main
// thread for a folder on a local disk.
class MacMeterReader {
public:
    explicit MacMeterReader(QString root)
        : m_root(std::move(root))
    {
    }

    const QString& root() const { return m_root; }

    enum class Version { v1, v2 };
    // What a look at a folder entry found, its link never followed: nothing, a regular file,
    // something else, or a failure other than absence.
    enum class Entry { absent, regular, other, error };

    // What a look at the folder found: a reading that holds at any time (no block, an unfit or
    // torn one, the meter turned off), or a consistent block and the "speaking" marker as the look
    // found them, whose reading depends on when it is judged.
    struct Look {
        std::optional<MacMeterReading> settled;
        Version version = Version::v2;
        QByteArray block;
        Entry speaking = Entry::absent;

        static Look of(MacMeterReading reading) { return {std::move(reading), Version::v2, {}, Entry::absent}; }
        // The reading at `now` (system uptime, seconds); see parse().
        MacMeterReading at(double now) const;
        friend bool operator==(const Look&, const Look&) = default;
    };

    Look look() const;
    // The same look from what the kernel holds already; none when a look at a file would have to
    // wait for a disk or a server.
    std::optional<Look> lookCached() const;
    // The folder lies on a local file system, where a look at a file the kernel holds already
    // never waits (a network or user-space file system may). Blocks: run it off the main thread.
    static bool isLocal(const QString& folder);

    // The reading a block of `version` gives at `now` (system uptime, seconds), with the "speaking"
    // marker as `speaking` found it. Any bytes are judged, without reading past them: a block of the
    // wrong size, torn, of another magic or state, stale, or with a band outside 0...1 gives no
    // active reading.
    static MacMeterReading parse(Version version, QByteArrayView block, double now, Entry speaking);

    // Fills `into` with the first `size` bytes of the file; false when they could not all be read.
    using FrontRead = std::function<bool(char* into, qsizetype size)>;
    // Reads a block of `size` bytes under the writer's sequence lock: the block, then its sequence
    // again, up to three times until the block's two copies and the second look agree on one even
    // value. False when a read fails or the block stays torn.
    static bool readSequenced(qsizetype size, const FrontRead& readFront, QByteArray& block);

private:
    // How looking for a block ended: a consistent block read, no such file, a file that fails the
    // checks, or a failure to open or read it (a block still torn after three reads included).
    enum class Lookup { read, missing, unfit, failed };

    Look lookAtFiles(bool cached) const;
    Lookup readBlock(Version version, QByteArray& block, bool cached) const;
    Look found(Version version, QByteArray block, bool cached) const;
    QByteArray entryPath(const char* name) const;

    QString m_root;
};
