#include "support/PlaybackMeterFile.h"

#include "platform/SystemClock.h"

#include <QFile>
#include <QtEndian>

namespace {

constexpr qsizetype BlockSize = 512;
constexpr quint32 ActiveState = 1;

bool writePrivate(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

QByteArray PlaybackMeterFile::block(const Frame& frame, double uptime, quint32 sequence)
{
    QByteArray bytes(BlockSize, '\0');
    qToLittleEndian<quint32>(sequence, bytes.data());
    bytes.replace(4, 4, "CVM2");
    qToLittleEndian<quint32>(ActiveState, bytes.data() + 8);
    qToLittleEndian<double>(uptime, bytes.data() + 12);  // heartbeat
    qToLittleEndian<double>(uptime, bytes.data() + 20);  // last audio
    for (int band = 0; band < 4; ++band)
        qToLittleEndian<float>(frame.band, bytes.data() + 28 + 4 * band);
    bytes.replace(48, frame.voice.size(), frame.voice);
    bytes.replace(96, frame.title.size(), frame.title);
    qToLittleEndian<quint32>(sequence, bytes.data() + BlockSize - 4);
    return bytes;
}

bool PlaybackMeterFile::write(const QString& root, const Frame& frame)
{
    return writePrivate(root + QStringLiteral("/mac-playback-v2"), block(frame, SystemClock().uptime()))
        && writePrivate(root + QStringLiteral("/speaking"), {});
}
