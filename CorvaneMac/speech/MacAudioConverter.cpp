/*
 * Averages interleaved PCM frames to one channel and brings them to 16 kHz floats, and computes
 * the meter level of raw blocks. convert() mixes a block into m_mono, then either appends that as
 * it is or runs it through the soxr resampler, whose filter state carries over to the next block.
 * flush() belongs after the last block, because it ends the resampler's input. The level functions
 * are static and share none of this state.
 */
#include "speech/MacAudioConverter.h"

#include <soxr.h>

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One sample of the block at byte offset `at`, as a float of nominal range -1...1.
float sampleAt(const char* data, AudioStreamFormat::SampleType type)
{
    switch (type) {
    case AudioStreamFormat::SampleType::unsignedInt8:
        // Unsigned 8-bit audio is centred on 128: byte 0 gives -1, 128 gives 0 and 255 gives about
        // 0.992.
        return (static_cast<float>(static_cast<quint8>(*data)) - 128.0f) / 128.0f;
    case AudioStreamFormat::SampleType::int16:
        return static_cast<float>(qFromLittleEndian<qint16>(data)) / 32768.0f;
    case AudioStreamFormat::SampleType::int32:
        return static_cast<float>(qFromLittleEndian<qint32>(data)) / 2147483648.0f;
    case AudioStreamFormat::SampleType::float32: {
        float value;
        // Copied bytewise because `data` need not be aligned for a float.
        std::memcpy(&value, data, sizeof value);
        return value;
    }
    }
    return 0;
}

qsizetype frameCount(QByteArrayView frames, const AudioStreamFormat& format)
{
    // Integer division drops a trailing partial frame: 10 bytes of 4-byte frames count as 2. An
    // unusable format counts as none, before its frame size is used as a divisor.
    return format.isUsable() ? frames.size() / format.bytesPerFrame() : 0;
}

}  // namespace

MacAudioConverter::MacAudioConverter(const AudioStreamFormat& input) : m_input(input)
{
    if (!input.isUsable())
        return;
    if (input.sampleRate == TargetRate) {
        // Valid without a resampler: convert() takes the null pointer as the sign to pass m_mono
        // straight through.
        m_valid = true;
        return;
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // Medium quality: speech needs nothing above 8 kHz, and the tap runs for every block.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
    soxr_error_t error = nullptr;
    m_resampler = soxr_create(input.sampleRate, TargetRate, 1, &error, &io, &quality, nullptr);
    m_valid = m_resampler && !error;
}

MacAudioConverter::~MacAudioConverter()
{
    if (m_resampler)
        soxr_delete(m_resampler);
}

void MacAudioConverter::mixDown(QByteArrayView frames)
{
    const qsizetype count = frameCount(frames, m_input);
    const int channels = m_input.channelCount;
    const int sampleBytes = m_input.bytesPerSample();
    m_mono.resize(static_cast<size_t>(count));
    const char* at = frames.data();
    if (channels == 1 && m_input.sampleType == AudioStreamFormat::SampleType::float32) {
        std::memcpy(m_mono.data(), at, static_cast<size_t>(count) * sizeof(float));
        return;
    }
    const float share = 1.0f / static_cast<float>(channels);
    for (qsizetype frame = 0; frame < count; ++frame) {
        float sum = 0;
        // `at` runs on through the whole block, so after the last channel it already points at the
        // next frame. Stereo samples 0.5 and -0.1 sum to 0.4 and are stored as 0.2.
        for (int channel = 0; channel < channels; ++channel, at += sampleBytes)
            sum += sampleAt(at, m_input.sampleType);
        m_mono[static_cast<size_t>(frame)] = sum * share;
    }
}

bool MacAudioConverter::convert(QByteArrayView frames, std::vector<float>& out)
{
    if (!m_valid)
        return false;
    mixDown(frames);
    if (!m_resampler) {
        out.insert(out.end(), m_mono.begin(), m_mono.end());
        return true;
    }
    const double ratio = double(TargetRate) / m_input.sampleRate;
    // 480 frames at 48 kHz give 160 + 16 = 176 places; the spare ones allow for a block that
    // yields slightly more than its exact share.
    const size_t capacity = static_cast<size_t>(std::ceil(m_mono.size() * ratio)) + 16;
    const size_t start = out.size();
    out.resize(start + capacity);
    size_t produced = 0;
    const soxr_error_t error =
        soxr_process(m_resampler, m_mono.data(), m_mono.size(), nullptr, out.data() + start, capacity, &produced);
    // Cuts the vector back to what was written; after an error that is its old length, so the
    // caller's earlier samples stay untouched.
    out.resize(start + (error ? 0 : produced));
    return !error;
}

void MacAudioConverter::flush(std::vector<float>& out)
{
    if (!m_resampler)
        return;
    // Ending the input lets the resampler give up the samples its filter still holds.
    constexpr size_t Step = 1024;
    for (;;) {
        const size_t start = out.size();
        out.resize(start + Step);
        size_t produced = 0;
        // A null input tells soxr that the stream is over. It is asked again until it yields
        // nothing, since the rest may exceed one step.
        const soxr_error_t error = soxr_process(m_resampler, nullptr, 0, nullptr, out.data() + start, Step, &produced);
        out.resize(start + (error ? 0 : produced));
        if (error || produced == 0)
            return;
    }
}

double MacAudioConverter::rmsLevel(QByteArrayView frames, const AudioStreamFormat& format)
{
    const qsizetype count = frameCount(frames, format);
    if (count == 0)
        return 0;
    const int stride = format.bytesPerFrame();
    float sum = 0;
    const char* at = frames.data();
    for (qsizetype frame = 0; frame < count; ++frame, at += stride) {
        const float sample = sampleAt(at, format.sampleType);
        sum += sample * sample;
    }
    return levelOfRms(std::sqrt(double(sum) / double(count)));
}

double MacAudioConverter::levelOfRms(double rms)
{
    // An RMS of 0.1 is -20 dB, so (-20 + 50) / 40 = 0.75. The floor of 0.000001 keeps log10 away
    // from zero for digital silence.
    const double level = (20.0 * std::log10(std::max(rms, 0.000001)) + 50.0) / 40.0;
    return level > 0 ? std::min(level, 1.0) : 0.0;  // a block that is not a number reads as silence
}
