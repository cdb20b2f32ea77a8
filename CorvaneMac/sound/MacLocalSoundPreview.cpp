/*
 * Plays two WAV files as one stereo stream: music from the first frame, voice from two seconds in.
 * The constructor does the slow work, decoding both files, resampling the voice and filling a
 * shared mix, so that playback just adds samples. start() wraps that mix in a pull device and
 * hands it to the audio sink, whose reads move the mix position forward. Nothing rewinds the
 * position, so a player is good for one run. The gain is atomic because setVoiceGain() may change
 * it during a read.
 */
#include "sound/MacLocalSoundPreview.h"

#include "platform/SystemClock.h"
#include "sound/PreviewMusic.h"
#include "sound/SoundFileIO.h"
#include "sound/detail/PreviewRender.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Slack past the computed length, so that a caller who stops the player once isPlaying() turns
// false does not cut sound still buffered in the output.
constexpr double PlayingGrace = 0.2;
constexpr qint64 MixChunk = 1024;

[[noreturn]] void corrupt()
{
    throw MacSoundFileError(MacSoundFileError::Code::fileReadCorruptFile);
}

// The size is checked before the read, so an oversized file is not loaded. A file without channels
// is refused because the constructor takes the first one.
WavSamples readSamples(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > LargestWav)
        corrupt();
    std::optional<WavSamples> samples = readWav(file.read(LargestWav));
    if (!samples || samples->channels.empty())
        corrupt();
    return std::move(*samples);
}

std::vector<float> resampled(const std::vector<float>& voice, double rate)
{
    if (rate == MacLocalSoundPreview::Rate || voice.empty())
        return voice;
    // Room for the converted length plus 16 spare samples: 1000 samples at 24000 Hz need 2000 +
    // 16. The part soxr did not fill is cut off below.
    std::vector<float> out(static_cast<std::size_t>(std::ceil(voice.size() * MacLocalSoundPreview::Rate / rate)) + 16);
    std::size_t done = 0;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    if (soxr_oneshot(rate, MacLocalSoundPreview::Rate, 1, voice.data(), voice.size(), nullptr, out.data(), out.size(),
                     &done, nullptr, &quality, nullptr))
        corrupt();
    out.resize(done);
    return out;
}

// The output's source in pull mode: each read mixes the next block, music and voice, in the
// output's sample format. Ends after the whole preview.
class MixDevice final : public QIODevice {
public:
    MixDevice(std::shared_ptr<MacLocalSoundPreview::Mix> mix, QAudioFormat format)
        : m_mix(std::move(mix)), m_format(format)
    {
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return (m_mix->frames - m_mix->position) * m_format.bytesPerFrame() + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Hands out whole frames: a request for 4100 bytes at 8 bytes a frame yields 512 frames,
        // 4096 bytes. At the end of the mix it returns 0. The gain is loaded once, so it stays
        // constant within one read.
        Mix& mix = *m_mix;
        const qint64 frames = std::min(maxSize / m_format.bytesPerFrame(), mix.frames - mix.position);
        const float gain = mix.gain.load(std::memory_order_relaxed);
        for (qint64 done = 0; done < frames; done += MixChunk) {
            const qint64 count = std::min(MixChunk, frames - done);
            const qint64 first = mix.position + done;
            std::fill_n(m_voice, count, 0.0f);
            PreviewRender::addVoice(mix.voice, mix.lead, first, gain, std::span(m_voice, std::size_t(count)));
            for (qint64 i = 0; i < count; ++i) {
                const auto frame = static_cast<std::size_t>(first + i);
                // Past the end of the music the voice plays on alone.
                const bool music = frame < mix.left.size();
                put(data, (done + i) * 2, (music ? mix.left[frame] : 0.0f) + m_voice[i]);
                put(data, (done + i) * 2 + 1, (music ? mix.right[frame] : 0.0f) + m_voice[i]);
            }
        }
        mix.position += frames;
        return frames * m_format.bytesPerFrame();
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    using Mix = MacLocalSoundPreview::Mix;

    // No sample that is not finite ever reaches the output.
    void put(char* data, qint64 index, float sample) const
    {
        if (!std::isfinite(sample))
            sample = 0;
        if (m_format.sampleFormat() == QAudioFormat::Float) {
            reinterpret_cast<float*>(data)[index] = sample;
        } else {
            // Sums can exceed full scale: 1.3 is clamped to 1 and becomes 32767, where the
            // unclamped product would not fit 16 bits.
            reinterpret_cast<qint16*>(data)[index] =
                static_cast<qint16>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        }
    }

    std::shared_ptr<Mix> m_mix;
    QAudioFormat m_format;
    float m_voice[MixChunk] = {};
};

}  // namespace

MacLocalSoundPreview::MacLocalSoundPreview(const QString& background, const QString& voice, double voiceGainDb,
                                           const Clock* clock)
    : m_mix(std::make_shared<Mix>())
    , m_clock(clock)
{
    if (!m_clock) {
        m_ownClock = std::make_unique<SystemClock>();
        m_clock = m_ownClock.get();
    }
    WavSamples music = readSamples(background);
    WavSamples speech = readSamples(voice);
    if (music.sampleRate != Rate || music.channels.size() > 2)
        corrupt();
    m_mix->left = std::move(music.channels.front());
    // Mono music is copied to the right side from the mix, since the decoded channel has just been
    // moved out.
    m_mix->right = music.channels.size() == 2 ? std::move(music.channels[1]) : m_mix->left;
    const std::vector<float>& spoken = speech.channels.front();
    m_mix->voice = resampled(spoken, speech.sampleRate);
    m_mix->lead = static_cast<qint64>(VoiceLead * Rate);
    m_mix->gain.store(static_cast<float>(std::pow(10.0, voiceGainDb / 20)), std::memory_order_relaxed);
    // With 10 s of music and 9 s of voice this compares 480000 with 96000 + 432000, giving 528000
    // frames and a length of 11 s.
    m_mix->frames = std::max<qint64>(qint64(m_mix->left.size()), m_mix->lead + qint64(m_mix->voice.size()));
    m_length = std::max(double(spoken.size()) / speech.sampleRate + VoiceLead, double(m_mix->left.size()) / Rate);
}

MacLocalSoundPreview::~MacLocalSoundPreview()
{
    stop();
}

void MacLocalSoundPreview::start()
{
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        throw MacSoundFileError(MacSoundFileError::Code::fileReadCorruptFile);
    QAudioFormat format;
    format.setSampleRate(Rate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    if (!output.isFormatSupported(format))
        format.setSampleFormat(QAudioFormat::Int16);
    m_device = std::make_unique<MixDevice>(m_mix, format);
    m_device->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(output, format);
    m_sink->start(m_device.get());
    if (m_sink->error() != QAudio::NoError)
        throw MacSoundFileError(MacSoundFileError::Code::fileReadCorruptFile);
    // Set after the sink has accepted, so a start that threw leaves isPlaying() false.
    m_startedAt = m_clock->wallSeconds();
    m_started = true;
}

bool MacLocalSoundPreview::isPlaying() const
{
    // A sink that runs out of data goes idle, not stopped, so the clock decides the end.
    return m_started && m_sink && m_sink->state() != QAudio::StoppedState && m_sink->error() == QAudio::NoError
           && m_clock->wallSeconds() - m_startedAt < m_length + PlayingGrace;
}

void MacLocalSoundPreview::setVoiceGain(float gain)
{
    m_mix->gain.store(gain, std::memory_order_relaxed);
}

void MacLocalSoundPreview::stop()
{
    if (m_sink)
        m_sink->stop();
}
