#pragma once

#include "platform/SharedFile.h"
#include "platform/SharedFolder.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <sys/types.h>

#include <optional>

class Clock;
struct Line;

// What reads of the local speaker agent's files depend on besides the files: the clock (uptime for
// the root cache, wall time for MacLocalPlayback::Attempt::isCurrent) and the user the files must
// belong to. Tests drive the clock and name another owner to see foreign files refused.
struct LocalPlaybackEnvironment {
    const Clock* clock = nullptr;  // none: the system's clocks
    uid_t owner = AccessChecks::currentUser();
};

// One reading of the local speaker agent's state files: whether it plays, which lines it finished
// lately, its device name and the playback attempt that can be skipped. The agent is a separate
// program, so nothing it wrote is trusted: files are opened without following links, must be
// regular, small and ours, and any failed check gives no reading (or no root, no attempt) rather
// than an error. All functions may be called from any thread; they do file I/O, so not from the
// main thread.
struct MacLocalPlayback {
    using Environment = LocalPlaybackEnvironment;

    // The playback attempt that can be skipped, with the folders it was read from.
    struct Attempt {
        QString home;
        QString root;
        QString id;  // 32 characters of 0-9 and a-f
        std::optional<QString> device;

        bool operator==(const Attempt&) const = default;

        // The attempt named by the root's "playback-attempt", when the folder its skip requests
        // go to passes its owner and mode check.
        static std::optional<Attempt> read(const QString& home, const QString& root,
                                           const std::optional<QString>& device, const Environment& environment = {});
        // Whether a fresh reading still shows exactly this attempt.
        bool isCurrent(const Environment& environment = {}) const;
        // Asks the agent to skip this attempt: [now, id] as JSON, written atomically as a new
        // "<UUID>.json" in the attempt's skip folder when the agent named a device, else as the
        // root's "skip.line" (replacing an older one). Fails when the target folder is missing or
        // not private enough, or the file cannot be written; no temporary file is left behind.
        SharedFileResult<> requestSkip(double now, const Environment& environment = {}) const;
    };

    bool playing = false;
    QMap<QString, double> drained;  // line or group id -> when the agent finished it (s since 1970)
    std::optional<QString> device;
    std::optional<QString> root;
    std::optional<Attempt> attempt;

    bool operator==(const MacLocalPlayback&) const = default;

    // The agent root named by ~/.config/systemd/user/corvane-speaker.service of `home`, cached
    // per home for 60 s (5 s when there is none) while the unit file keeps its inode, size and
    // modification time and the root stays a folder.
    static std::optional<QString> speakerRoot(const QString& home, const Environment& environment = {});
    // The agent's state at `now` (seconds since 1970); none without a root or a fresh heartbeat.
    static std::optional<MacLocalPlayback> read(const QString& home, double now, const Environment& environment = {});
    // Of `lines` on `device` with text, the one the agent finished last (by its id, else its
    // group); the earliest in the list among equal times.
    static std::optional<Line> lastDrainedLine(const MacLocalPlayback& reading, const QList<Line>& lines,
                                               const QString& device);
    // A regular file of 1 to 32768 bytes that belongs to the environment's owner, read without
    // following a link; none otherwise.
    static std::optional<QByteArray> readSmallFile(const QString& path, const Environment& environment = {});
    // The folder held open when it belongs to the environment's owner, who may read, write and
    // search it, and none of `forbiddenBits` is set.
    static std::optional<SharedFolder> openOwnedFolder(const QString& path, mode_t forbiddenBits,
                                                       const Environment& environment = {});
};
