#pragma once

#include "platform/AudioCapture.h"

#include <QByteArrayView>

#include <memory>
#include <vector>

struct soxr;

// Turns interleaved frames of a capture stream into the recorder's samples: 32-bit float, one
// channel (the mean of the input's channels), 16000 Hz. Other rates are resampled with libsoxr,
// which keeps state between blocks, so one converter serves one stream, block after block.
class MacAudioConverter final {
public:
    static constexpr int TargetRate = 16000;
    static constexpr AudioStreamFormat Target{TargetRate, 1, AudioStreamFormat::SampleType::float32};

    explicit MacAudioConverter(const AudioStreamFormat& input);
    ~MacAudioConverter();
    MacAudioConverter(const MacAudioConverter&) = delete;
    MacAudioConverter& operator=(const MacAudioConverter&) = delete;

    // False when no conversion from the input format can be made.
    bool isValid() const { return m_valid; }
    const AudioStreamFormat& input() const { return m_input; }

    // Appends the converted samples of `frames` (whole frames of the input format) to `out`.
    // False, appending nothing, when the block cannot be converted.
    bool convert(QByteArrayView frames, std::vector<float>& out);
    // Appends what the resampler still holds once the stream has ended.
    void flush(std::vector<float>& out);

    // The meter's level of a block, 0 to 1, from the root mean square of its first channel:
    // -50 dBFS and below give 0, -10 dBFS and above give 1.
    static double rmsLevel(QByteArrayView frames, const AudioStreamFormat& format);
    // The same scale for a known root mean square.
    static double levelOfRms(double rms);

private:
    // The block as mono floats in m_mono.
    void mixDown(QByteArrayView frames);

    AudioStreamFormat m_input;
    soxr* m_resampler = nullptr;  // none when the input runs at the target rate
    std::vector<float> m_mono;
    bool m_valid = false;
};
