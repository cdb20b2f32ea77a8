#pragma once

#include "platform/CancelToken.h"

#include <QAudioFormat>
#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <chrono>

// Samples decoded from a compressed sound file, in `format`.
struct DecodedAudio {
    QByteArray pcm;
    QAudioFormat format;
    qint64 frames = 0;
};

// Decodes a sound file held in memory with Qt Multimedia's decoder (GStreamer: AAC needs its
// libav plugin) into `format`, which must be given: left to choose, Qt 6.4's decoder fails with
// the planar floats it is handed. Decoding stops once more than `mostFrames` came out, so the rest
// of a long file is never decoded. A decoder that stays silent for `stallLimit` has failed, as
// GStreamer at times neither reads nor reports a file it cannot decode. Throws SampleDecodeError,
// or CancellationError when the token is cancelled. Main thread only.
QCoro::Task<DecodedAudio> decodeAudio(QByteArray file, QAudioFormat format, qint64 mostFrames,
                                      std::chrono::milliseconds stallLimit, CancelToken token);
