#pragma once

#include "platform/CancelToken.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <vector>

// A voice sample ready for the preview: mono 32-bit floats.
struct VoiceSample {
    std::vector<float> samples;
    double sampleRate = 0;
};

// Decodes a voice's compressed preview (m4a) from memory, at 48000 Hz mixed down to mono.
// A sample without frames or longer than 15 s, or one that cannot be decoded, throws
// MacSoundFileError (fileReadCorruptFile); no more than 15 s of it is ever decoded. Main thread.
QCoro::Task<VoiceSample> decodeVoiceSample(QByteArray audio, CancelToken token);
inline constexpr double LongestVoiceSample = 15.0;
inline constexpr int VoiceSampleRate = 48000;
