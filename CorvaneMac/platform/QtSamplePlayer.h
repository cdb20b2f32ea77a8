#pragma once

#include "platform/SamplePlayer.h"

// Decodes with Qt Multimedia's audio decoder (GStreamer: AAC needs its libav plugin) into 16-bit
// samples in a rate and channel count the default output takes, and plays them through an audio
// sink on that output.
class QtSamplePlayer final : public SamplePlayer {
public:
    QCoro::Task<std::unique_ptr<PlayableSample>> load(QByteArray file, double longestSeconds,
                                                      CancelToken token) override;
};
