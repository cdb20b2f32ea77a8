#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The preview's stand-in for other apps' sound: 8 s of music at 48000 Hz in stereo, a pure
// function of its constants, so every run makes the same samples and the file on disk is
// rewritten only when it differs.
struct PreviewMusic {
    static constexpr int Rate = 48000;
    static constexpr int Frames = 8 * Rate;
    static constexpr std::uint32_t Seed = 0x43565250;  // "CVRP", big-endian

    std::vector<float> left;
    std::vector<float> right;
};

PreviewMusic previewMusic();

// A WAV file of 32-bit float samples, the channels of each frame interleaved in order. The
// channels must be of equal length.
QByteArray wavData(const std::vector<std::span<const float>>& channels, double sampleRate);

// Samples read back from a file that wavData wrote.
struct WavSamples {
    std::vector<std::vector<float>> channels;
    int sampleRate = 0;
};

// Takes only the layout wavData writes (one "fmt " chunk of 32-bit floats, then the data), of at
// most 16,000,000 bytes; none for anything else.
std::optional<WavSamples> readWav(const QByteArray& bytes);
inline constexpr qint64 LargestWav = 16'000'000;
