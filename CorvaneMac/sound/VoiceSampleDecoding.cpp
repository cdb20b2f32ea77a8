/*
 * Turns a compressed voice held in memory into mono floats. decodeAudio delivers interleaved
 * stereo under a frame cap and a stall limit, and the loop averages each frame into one sample. A
 * decoding error, an empty result and an overlong one all leave as the same MacSoundFileError.
 */
#include "sound/VoiceSampleDecoding.h"

#include "platform/AudioDecoding.h"
#include "platform/SamplePlayer.h"
#include "sound/SoundFileIO.h"

#include <cstring>

namespace {

constexpr std::chrono::seconds StallLimit{5};

MacSoundFileError corrupt()
{
    return MacSoundFileError(MacSoundFileError::Code::fileReadCorruptFile);
}

// Qt 6.4's decoder cannot tell a stream's own rate (left to choose a format it fails), so every
// voice is decoded at the preview's rate, in stereo, and mixed down here.
QAudioFormat voiceFormat()
{
    QAudioFormat format;
    format.setSampleRate(VoiceSampleRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

}  // namespace

QCoro::Task<VoiceSample> decodeVoiceSample(QByteArray audio, CancelToken token)
{
    DecodedAudio decoded;
    try {
        // 15 s at 48000 Hz allows 720000 frames.
        const auto mostFrames = static_cast<qint64>(LongestVoiceSample * VoiceSampleRate);
        decoded = co_await decodeAudio(std::move(audio), voiceFormat(), mostFrames, StallLimit, std::move(token));
    } catch (const SampleDecodeError&) {
        throw corrupt();
    }
    const int channels = decoded.format.channelCount();
    const double rate = decoded.format.sampleRate();
    // Counts whole frames only: a stereo frame takes 8 bytes, so 20 bytes give 2 frames.
    const qint64 frames = decoded.pcm.size() / qint64(sizeof(float) * channels);
    if (frames <= 0 || static_cast<double>(frames) / rate > LongestVoiceSample)
        throw corrupt();
    VoiceSample voice{std::vector<float>(static_cast<std::size_t>(frames)), rate};
    const char* in = decoded.pcm.constData();
    for (qint64 frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (int channel = 0; channel < channels; ++channel) {
            float sample = 0;
            // Copied bytewise because a byte array promises no float alignment.
            std::memcpy(&sample, in + (frame * channels + channel) * sizeof(float), sizeof(float));
            // Dividing by the channel count gives the mean: 0.5 and -0.25 become 0.125.
            sum += sample / static_cast<float>(channels);
        }
        voice.samples[static_cast<std::size_t>(frame)] = sum;
    }
    co_return voice;
}
