/*
 * Writes a WAV header and the converted samples into one buffer, in file order, each put returning
 * where the next write begins. The buffer starts uninitialised and put checks no bounds, so the
 * writes must add up to exactly the allocated size.
 */
#include "speech/WAVEncoding.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr quint16 PCMFormat = 1;
constexpr quint16 Channels = 1;
constexpr quint16 BytesPerSample = 2;

// Writes the value little-endian at `out` and returns the position after it.
template<typename T>
char* put(char* out, T value)
{
    qToLittleEndian(value, out);
    return out + sizeof(T);
}

// A four-letter literal is an array of five; its closing zero is not copied.
char* put(char* out, const char (&tag)[5])
{
    std::memcpy(out, tag, 4);
    return out + 4;
}

qint16 pcm16(float sample)
{
    if (!std::isfinite(sample))
        return 0;
    if (sample >= 1)
        return std::numeric_limits<qint16>::max();
    if (sample <= -1)
        return std::numeric_limits<qint16>::min();
    // For example, 0.5 becomes 16383.5 and is cut to 16383.
    return qint16(double(sample) * std::numeric_limits<qint16>::max());  // the product is exact in double
}

}  // namespace

QByteArray encodeWAV(const QList<float>& samples, int sampleRate)
{
    Q_ASSERT(sampleRate >= 0);
    Q_ASSERT(quint64(samples.size()) * BytesPerSample + WAVHeaderSize - 8 <= std::numeric_limits<quint32>::max());
    const auto dataSize = quint32(BytesPerSample * samples.size());
    QByteArray out(WAVHeaderSize + qsizetype(dataSize), Qt::Uninitialized);
    char* at = out.data();
    at = put(at, "RIFF");
    // Counts what follows this field, so 8 bytes less than the file: 100 samples give 200 data
    // bytes, 236 here and 244 in all.
    at = put<quint32>(at, WAVHeaderSize - 8 + dataSize);
    at = put(at, "WAVE");
    at = put(at, "fmt ");
    // The length of the six fields that follow: 2 + 2 + 4 + 4 + 2 + 2.
    at = put<quint32>(at, 16);
    at = put<quint16>(at, PCMFormat);
    at = put<quint16>(at, Channels);
    at = put<quint32>(at, quint32(sampleRate));
    at = put<quint32>(at, quint32(sampleRate) * Channels * BytesPerSample);
    at = put<quint16>(at, Channels * BytesPerSample);
    at = put<quint16>(at, 8 * BytesPerSample);
    at = put(at, "data");
    at = put<quint32>(at, dataSize);
    for (const float sample : samples)
        at = put<qint16>(at, pcm16(sample));
    return out;
}
