#include "speech/WAVEncoding.h"

#include <QtEndian>

#include <cmath>

namespace {

void appendLittleEndian32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLittleEndian16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

qint16 pcm16(float sample)
{
    if (!std::isfinite(sample))
        return 0;
    if (sample >= 1)
        return 32767;
    if (sample <= -1)
        return -32768;
    return qint16(double(sample) * 32767);
}

}  // namespace

QByteArray encodeWAV(const QList<float>& samples, int sampleRate)
{
    const auto dataSize = quint32(2 * samples.size());
    QByteArray out;
    out.reserve(44 + qsizetype(dataSize));
    out.append("RIFF", 4);
    appendLittleEndian32(out, 36 + dataSize);
    out.append("WAVEfmt ", 8);
    appendLittleEndian32(out, 16);
    appendLittleEndian16(out, 1);  // PCM
    appendLittleEndian16(out, 1);  // one channel
    appendLittleEndian32(out, quint32(sampleRate));
    appendLittleEndian32(out, quint32(sampleRate) * 2);
    appendLittleEndian16(out, 2);
    appendLittleEndian16(out, 16);
    out.append("data", 4);
    appendLittleEndian32(out, dataSize);
    for (const float sample : samples)
        appendLittleEndian16(out, quint16(pcm16(sample)));
    return out;
}
