#include "platform/QtSamplePlayer.h"

#include "platform/AsyncTask.h"
#include "platform/SignalWait.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>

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

// One decoding run: the decoder reads the file from memory and its output is collected until it
// ends, fails, stalls or passes the most frames wanted.
struct Decoding {
    QBuffer source;
    QAudioDecoder decoder;
    QTimer stall;
    QByteArray pcm;
    qint64 frames = 0;
    qint64 mostFrames = 0;
    bool failed = false;
    bool over = false;  // nothing more is read once the run ended
    TaskNotifier ended;

    void take()
    {
        if (over)
            return;
        const QAudioBuffer buffer = decoder.read();
        if (!buffer.isValid())
            return;
        stall.start();
        pcm.append(buffer.constData<char>(), buffer.byteCount());
        frames += buffer.frameCount();
        if (frames > mostFrames)
            end(false);  // the rest is not wanted: the sample is too long already
    }
    void end(bool failure)
    {
        if (over)
            return;
        over = true;
        failed = failure;
        stall.stop();
        Q_EMIT ended.finished();
    }
};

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
    const auto run = std::make_unique<Decoding>();
    run->mostFrames = static_cast<qint64>(std::ceil(longestSeconds * format->sampleRate()));
    run->source.setData(std::move(file));
    run->source.open(QIODevice::ReadOnly);
    run->decoder.setSourceDevice(&run->source);
    run->decoder.setAudioFormat(*format);
    Decoding* decoding = run.get();
    QObject::connect(&run->decoder, &QAudioDecoder::bufferReady, &run->ended, [decoding] { decoding->take(); });
    QObject::connect(&run->decoder, &QAudioDecoder::finished, &run->ended, [decoding] { decoding->end(false); });
    QObject::connect(&run->decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &run->ended,
                     [decoding] { decoding->end(true); });
    run->stall.setSingleShot(true);
    run->stall.setInterval(m_stallLimit);
    QObject::connect(&run->stall, &QTimer::timeout, &run->ended, [decoding] { decoding->end(true); });
    run->stall.start();
    run->decoder.start();
    if (co_await SignalWait(&run->ended, &TaskNotifier::finished, token) != SignalWait::End::Emitted) {
        run->decoder.stop();
        throw CancellationError();
    }
    run->decoder.stop();
    if (run->failed)
        throw SampleDecodeError();
    const double duration = static_cast<double>(run->frames) / format->sampleRate();
    std::unique_ptr<PlayableSample> sample =
        std::make_unique<QtPlayableSample>(output, *format, std::move(run->pcm), duration);
    co_return sample;
}
