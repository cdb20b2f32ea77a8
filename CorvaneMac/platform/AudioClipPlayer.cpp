#include "platform/AudioClipPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

std::unique_ptr<AudioClipPlayer> AudioClipPlayer::start(QByteArray samples, int sampleRate, double volume)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull() || !output.isFormatSupported(format))
        return nullptr;

    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(std::move(samples));
    buffer->open(QIODevice::ReadOnly);
    auto sink = std::make_unique<QAudioSink>(output, format);
    sink->setVolume(volume);
    sink->start(buffer.get());
    if (sink->error() != QAudio::NoError)
        return nullptr;
    return std::unique_ptr<AudioClipPlayer>(new AudioClipPlayer(std::move(buffer), std::move(sink)));
}

AudioClipPlayer::AudioClipPlayer(std::unique_ptr<QBuffer> samples, std::unique_ptr<QAudioSink> sink)
    : m_samples(std::move(samples))
    , m_sink(std::move(sink))
{
}

AudioClipPlayer::~AudioClipPlayer()
{
    m_sink->stop();
}
