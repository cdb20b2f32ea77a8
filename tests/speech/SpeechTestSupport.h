#pragma once

#include "platform/AudioCapture.h"
#include "talk/MacTalkRecording.h"

#include <QByteArray>
#include <QList>

#include <cmath>
#include <numbers>
#include <span>

#include <gtest/gtest.h>

// Test signals as a capture stream would deliver them.
namespace audiosignals {

// Interleaved 32-bit float frames: every channel carries the same sine (0 Hz: a constant).
inline QByteArray sine(int rate, int channels, double seconds, double amplitude, double hertz = 440)
{
    const qsizetype frames = qRound64(rate * seconds);
    QByteArray bytes(frames * channels * qsizetype(sizeof(float)), Qt::Uninitialized);
    auto* out = reinterpret_cast<float*>(bytes.data());
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const double phase = 2 * std::numbers::pi * hertz * double(frame) / rate;
        const float value = float(hertz == 0 ? amplitude : amplitude * std::sin(phase));
        for (int channel = 0; channel < channels; ++channel)
            *out++ = value;
    }
    return bytes;
}

// Mono float frames of one constant value.
inline QByteArray constant(double seconds, float value, int rate = 16000)
{
    return sine(rate, 1, seconds, value, 0);
}

inline double rms(std::span<const float> samples)
{
    double sum = 0;
    for (float sample : samples)
        sum += double(sample) * sample;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

inline constexpr AudioStreamFormat MonoFloat16k{16000, 1, AudioStreamFormat::SampleType::float32};

}  // namespace audiosignals

// A final text as expected: its text and whether it was final.
inline void expectFinal(const MacTalkRecording::FinalTranscript& actual,
                        const MacTalkRecording::FinalTranscript& expected)
{
    EXPECT_EQ(actual.text, expected.text);
    EXPECT_EQ(actual.reachedFinal, expected.reachedFinal);
}
