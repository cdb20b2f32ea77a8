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
// else may read, and are read under the writer's sequence lock. A reading is fresh while the
// block's heartbeat is younger than 0.45 s (system uptime). The reader keeps no state and only
// reads. read() blocks on the files: run it off the main thread. readCached() never waits for a
// disk or a server, so a loop may call it on the main thread for a folder on a local disk.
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

    // now: the system uptime in seconds; taken once a consistent block was read when absent.
    MacMeterReading read(std::optional<double> now = std::nullopt) const;
    // The same reading from what the kernel holds already; none when a look at a file would have
    // to wait for a disk or a server.
    std::optional<MacMeterReading> readCached(std::optional<double> now = std::nullopt) const;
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

    MacMeterReading readLooking(std::optional<double> now, bool cached) const;
    Lookup readBlock(Version version, QByteArray& block, bool cached) const;
    MacMeterReading readParsed(Version version, const QByteArray& block, std::optional<double> now,
                               bool cached) const;
    QByteArray entryPath(const char* name) const;

    QString m_root;
};
