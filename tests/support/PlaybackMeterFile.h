#pragma once

#include <QByteArray>
#include <QString>

// The local speaker agent's playback meter as a test or benchmark writes it into a speaker root:
// the 512-byte "mac-playback-v2" block (private to the user, written in place) with a heartbeat
// on the uptime of the clock that reads it, the voice and title it names and four band levels, and
// the "speaking" marker beside it.
namespace PlaybackMeterFile {

struct Frame {
    QByteArray voice = "Mirel";
    QByteArray title = "Fix tests";
    float band = 0.5f;
};

// The block of `frame` at `uptime` (seconds), with `sequence` (even: a finished write).
QByteArray block(const Frame& frame, double uptime, quint32 sequence = 2);
// Writes the block, stamped at `uptime` (seconds, on the reader's clock), and the marker into
// `root`; false when a write failed.
bool write(const QString& root, const Frame& frame, double uptime);

}  // namespace PlaybackMeterFile
