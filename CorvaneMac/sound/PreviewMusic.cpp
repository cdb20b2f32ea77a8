/*
 * Synthesises a short stereo piece and converts float samples to and from a WAV file. The music is
 * computed frame by frame from the time and a seeded pseudo-random sequence, with no outside
 * input, so its bytes can be compared with those of an earlier run. The writer and the reader
 * share one fixed 44-byte header, and a change to a field in one must be made in the other.
 */
#include "sound/PreviewMusic.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr double FourPi = 12.566370614359172;
constexpr double ShimmerRate = 44233.62456254429;  // 2 pi x 7040 Hz
// 12 bytes of RIFF and WAVE tags with the size, 24 of the "fmt " chunk and 8 of the "data" chunk's
// header.
constexpr int HeaderSize = 44;

// Frequencies in Hz. In the table below the bass lies an octave under the first note, as 110 does
// under 220.
struct Chord {
    std::array<double, 3> notes;
    double bass;
};
constexpr Chord Chords[] = {
    {{220.0, 277.18, 329.63}, 110.0},
    {{196.0, 246.94, 293.66}, 98.0},
    {{174.61, 220.0, 261.63}, 87.31},
    {{196.0, 246.94, 329.63}, 98.0},
};

void putU32(char* at, std::uint32_t value)
{
    qToLittleEndian(value, at);
}
void putU16(char* at, std::uint16_t value)
{
    qToLittleEndian(value, at);
}
std::uint32_t u32At(const char* at)
{
    return qFromLittleEndian<std::uint32_t>(at);
}
std::uint16_t u16At(const char* at)
{
    return qFromLittleEndian<std::uint16_t>(at);
}

}  // namespace

PreviewMusic previewMusic()
{
    PreviewMusic music;
    music.left.resize(PreviewMusic::Frames);
    music.right.resize(PreviewMusic::Frames);
    std::uint32_t state = PreviewMusic::Seed;
    for (int i = 0; i < PreviewMusic::Frames; ++i) {
        const double t = static_cast<double>(i) / PreviewMusic::Rate;
        // Each chord lasts two seconds: at t = 5 the index is 2, the third chord. Eight seconds
        // use the table exactly once.
        const Chord& chord = Chords[static_cast<int>(t * 0.5) % 4];
        std::array<double, 3> h{};
        for (int k = 0; k < 3; ++k) {
            const double f = chord.notes[k];
            // A fundamental with a quieter second harmonic, whose phase is shifted by k radians so
            // the three notes' harmonics do not line up.
            h[k] = 0.055 * std::sin(TwoPi * f * t) + 0.02 * std::sin(FourPi * f * t + k);
        }
        // The third note is weaker on the left and the first on the right, which spreads the chord
        // across the two channels.
        const double padL = h[0] + h[1] + 0.7 * h[2];
        const double padR = 0.7 * h[0] + h[1] + h[2];
        // The envelope restarts at 1.0 every half second and falls to about 0.62 before the next
        // beat.
        const double bass = 0.11 * std::sin(TwoPi * chord.bass * t) * (0.6 + 0.4 * std::exp(-6 * std::fmod(t, 0.5)));
        // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on. It must advance
        // exactly once per frame, or every later click changes.
        state = state * 1664525u + 1013904223u;
        const double r = static_cast<double>(std::bit_cast<std::int32_t>(state)) / 2147483647.0;
        // A noise burst every quarter second, down to about 5% of its start after 50 ms.
        const double click = 0.06 * r * std::exp(-60 * std::fmod(t, 0.25));
        // The bracket swings between 0 and 1 over two seconds, so the high tone comes and goes.
        const double shimmer = 0.012 * std::sin(ShimmerRate * t) * (0.5 + 0.5 * std::sin(TwoPi / 2 * t));
        // Rises over the first 0.3 s and falls over the last 0.6 s: the factor is 0.5 at both t =
        // 0.15 and t = 7.7.
        const double fade = std::min({1.0, t / 0.3, (8 - t) / 0.6});
        // The parts sum to less than 0.39 at their peaks, well inside full scale. The grouping
        // matters: floating-point addition is not associative, so regrouping can change the low
        // bits and make the stored file differ.
        music.left[i] = static_cast<float>((padL + ((click + bass) + shimmer)) * fade);
        music.right[i] = static_cast<float>((padR + (shimmer + (bass + 0.8 * click))) * fade);
    }
    return music;
}

// The first channel's length sets the frame count for all. Sizes in the header are 32-bit, so the
// data plus 36 must fit in that. No channels gives a bare header, which readWav refuses.
QByteArray wavData(const std::vector<std::span<const float>>& channels, double sampleRate)
{
    const auto count = static_cast<std::uint32_t>(channels.size());
    const std::size_t frames = channels.empty() ? 0 : channels.front().size();
    const auto dataSize = static_cast<std::uint32_t>(frames * count * 4);
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    // The buffer starts uninitialised, so the writes below have to cover all 44 header bytes and
    // every sample.
    QByteArray bytes(HeaderSize + qsizetype(dataSize), Qt::Uninitialized);
    char* out = bytes.data();
    std::memcpy(out, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the data.
    putU32(out + 4, 36 + dataSize);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    putU32(out + 16, 16);
    // Format 3 is IEEE floating point.
    putU16(out + 20, 3);
    putU16(out + 22, static_cast<std::uint16_t>(count));
    putU32(out + 24, rate);
    // Bytes per second: 2 channels * 4 * 48000 = 384000 for the preview music.
    putU32(out + 28, count * 4 * rate);
    putU16(out + 32, static_cast<std::uint16_t>(count * 4));
    putU16(out + 34, 32);
    std::memcpy(out + 36, "data", 4);
    putU32(out + 40, dataSize);
    char* sample = out + HeaderSize;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (const std::span<const float>& channel : channels) {
            qToLittleEndian(std::bit_cast<std::uint32_t>(channel[frame]), sample);
            sample += 4;
        }
    }
    return bytes;
}

std::optional<WavSamples> readWav(const QByteArray& bytes)
{
    // Must come first, because the fields below are read at fixed offsets without further bounds
    // checks.
    if (bytes.size() < HeaderSize || bytes.size() > LargestWav)
        return std::nullopt;
    const char* in = bytes.constData();
    const std::uint32_t dataSize = u32At(in + 40);
    const std::uint16_t channels = u16At(in + 22);
    const std::uint32_t rate = u32At(in + 24);
    const bool layout = std::memcmp(in, "RIFF", 4) == 0 && std::memcmp(in + 8, "WAVEfmt ", 8) == 0
                        && std::memcmp(in + 36, "data", 4) == 0 && u32At(in + 16) == 16 && u16At(in + 20) == 3
                        && u16At(in + 34) == 32;
    // The header must agree with itself and with the real length, so a truncated file or one with
    // extra chunks is refused. Zero channels is ruled out before the remainder at the end divides
    // by it. The 64-bit product keeps a huge rate from wrapping into a match.
    if (!layout || channels == 0 || rate == 0 || u16At(in + 32) != channels * 4
        || u32At(in + 28) != std::uint64_t(channels) * 4 * rate || dataSize != std::uint64_t(bytes.size()) - HeaderSize
        || u32At(in + 4) != 36 + dataSize || dataSize % (channels * 4u) != 0)
        return std::nullopt;
    const std::size_t frames = dataSize / (channels * 4u);
    WavSamples samples;
    // The header's rate is unsigned and may exceed int, so it is capped rather than turned
    // negative.
    samples.sampleRate = static_cast<int>(std::min<std::uint32_t>(rate, INT32_MAX));
    samples.channels.assign(channels, std::vector<float>(frames));
    const char* sample = in + HeaderSize;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (std::vector<float>& channel : samples.channels) {
            channel[frame] = std::bit_cast<float>(qFromLittleEndian<std::uint32_t>(sample));
            sample += 4;
        }
    }
    return samples;
}
