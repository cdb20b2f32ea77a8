#pragma once

#include "platform/SamplePlayer.h"

#include <chrono>

// Decodes with Qt Multimedia's audio decoder (GStreamer: AAC needs its libav plugin) into 16-bit
// samples in a rate and channel count the default output takes, and plays them through an audio
// sink on that output.
class QtSamplePlayer final : public SamplePlayer {
public:
    // GStreamer's decoder at times neither reads nor reports anything for a file it cannot
    // decode: a decoding that stays silent for `stallLimit` has failed.
    explicit QtSamplePlayer(std::chrono::milliseconds stallLimit = std::chrono::seconds(5))
        : m_stallLimit(stallLimit)
    {
    }

    QCoro::Task<std::unique_ptr<PlayableSample>> load(QByteArray file, double longestSeconds,
                                                      CancelToken token) override;

private:
    std::chrono::milliseconds m_stallLimit;
};
