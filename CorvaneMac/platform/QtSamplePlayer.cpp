#include "platform/QtSamplePlayer.h"

#include "platform/AudioDecoding.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>

namespace {

constexpr int FallbackRate = 48000;

// 16-bit samples at the output's rate, in at most two channels, when the output takes them. The
// decoder is always told a format: left to choose, it hands planar floats on that nothing takes.
std::optional<QAudioFormat> playableFormat(const QAudioDevice& output)
{
    if (output.isNull())
        return std::nullopt;
    QAudioFormat format = output.preferredFormat();
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(std::clamp(format.channelCount(), 1, 2));
    if (format.sampleRate() <= 0)
        format.setSampleRate(FallbackRate);
    if (!output.isFormatSupported(format))
        return std::nullopt;
    return format;
}

class QtPlayableSample final : public PlayableSample {
public:
    QtPlayableSample(QAudioDevice output, QAudioFormat format, QByteArray pcm, double duration)
        : m_output(std::move(output))
        , m_format(format)
        , m_duration(duration)
    {
        m_samples.setData(std::move(pcm));
    }

    ~QtPlayableSample() override
    {
        if (m_sink) {
            m_sink->disconnect(this);
            m_sink->stop();
        }
    }

    double duration() const override { return m_duration; }

    bool play() override
    {
        if (m_sink || !m_samples.open(QIODevice::ReadOnly))
            return false;  // a sample plays once
        m_sink = std::make_unique<QAudioSink>(m_output, m_format);
        connect(m_sink.get(), &QAudioSink::stateChanged, this, &QtPlayableSample::follow);
        m_sink->start(&m_samples);
        return m_sink->error() == QAudio::NoError;
    }

    void stop() override
    {
        m_over = true;
        if (m_sink)
            m_sink->stop();
    }

private:
    void follow(QAudio::State state)
    {
        if (m_over)
            return;
        // Idle with samples left is a late read, not the end.
        if (state == QAudio::IdleState && m_samples.atEnd())
            end(true);
        else if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
            end(false);
    }

    void end(bool successfully)
    {
        m_over = true;
        Q_EMIT finished(successfully);
    }

    QAudioDevice m_output;
    QAudioFormat m_format;
    double m_duration;
    QBuffer m_samples;
    std::unique_ptr<QAudioSink> m_sink;  // reads m_samples, so it goes first
    bool m_over = false;
};

}  // namespace

QCoro::Task<std::unique_ptr<PlayableSample>> QtSamplePlayer::load(QByteArray file, double longestSeconds,
                                                                  CancelToken token)
{
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    const std::optional<QAudioFormat> format = playableFormat(output);
    if (!format)
        throw SampleDecodeError();
    const auto mostFrames = static_cast<qint64>(std::ceil(longestSeconds * format->sampleRate()));
    DecodedAudio decoded = co_await decodeAudio(std::move(file), *format, mostFrames, m_stallLimit, token);
    const double duration = static_cast<double>(decoded.frames) / format->sampleRate();
    std::unique_ptr<PlayableSample> sample =
        std::make_unique<QtPlayableSample>(output, *format, std::move(decoded.pcm), duration);
    co_return sample;
}
