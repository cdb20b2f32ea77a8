#pragma once

#include <QByteArray>
#include <QList>

// Samples (nominally -1 to 1) as a WAV file in memory: 16-bit PCM, one channel, the canonical
// 44-byte header. A sample that is not finite becomes 0; the rest are clipped to the 16-bit range
// and truncated towards zero.
QByteArray encodeWAV(const QList<float>& samples, int sampleRate);
