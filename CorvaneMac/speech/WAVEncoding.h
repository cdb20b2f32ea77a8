#pragma once

#include <QByteArray>
#include <QList>

// The bytes before the samples in what encodeWAV writes.
inline constexpr qsizetype WAVHeaderSize = 44;

// Samples (nominally -1 to 1) as a WAV file in memory: 16-bit PCM, one channel, the canonical
// 44-byte header. A sample that is not finite becomes 0; the rest are clipped to the 16-bit range
// and truncated towards zero. The rate must be positive, and the data must fit a 32-bit chunk size.
QByteArray encodeWAV(const QList<float>& samples, int sampleRate);
