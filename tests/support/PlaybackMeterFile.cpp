#include "support/PlaybackMeterFile.h"

#include "support/SpeakerMeterBlock.h"

#include <QFile>

namespace {

// In place, as the agent writes: emptying the file first would let a reader find it short.
bool writePrivate(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size())
        return false;
    if (file.size() != bytes.size() && !file.resize(bytes.size()))
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

QByteArray PlaybackMeterFile::block(const Frame& frame, double uptime, quint32 sequence)
{
    SpeakerMeterBlock block;
    block.sequence = sequence;
    block.heartbeat = uptime;
    block.lastAudio = uptime;
    block.bands = {frame.band, frame.band, frame.band, frame.band};
    block.voice = frame.voice;
    block.title = frame.title;
    return block.bytes();
}

bool PlaybackMeterFile::write(const QString& root, const Frame& frame, double uptime)
{
    return writePrivate(root + QStringLiteral("/mac-playback-v2"), block(frame, uptime))
        && writePrivate(root + QStringLiteral("/speaking"), {});
}
