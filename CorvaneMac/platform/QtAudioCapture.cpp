#include "platform/QtAudioCapture.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>

#include <optional>

namespace {

QAudioFormat::SampleFormat qtSampleFormat(AudioStreamFormat::SampleType type)
{
    switch (type) {
    case AudioStreamFormat::SampleType::unsignedInt8:
        return QAudioFormat::UInt8;
    case AudioStreamFormat::SampleType::int16:
        return QAudioFormat::Int16;
    case AudioStreamFormat::SampleType::int32:
        return QAudioFormat::Int32;
    case AudioStreamFormat::SampleType::float32:
        return QAudioFormat::Float;
    }
    return QAudioFormat::Float;
}

std::optional<AudioStreamFormat::SampleType> sampleType(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return AudioStreamFormat::SampleType::unsignedInt8;
    case QAudioFormat::Int16:
        return AudioStreamFormat::SampleType::int16;
    case QAudioFormat::Int32:
        return AudioStreamFormat::SampleType::int32;
    case QAudioFormat::Float:
        return AudioStreamFormat::SampleType::float32;
    default:
        return std::nullopt;
    }
}

QAudioFormat qtFormat(const AudioStreamFormat& format)
{
    QAudioFormat qt;
    qt.setSampleRate(format.sampleRate);
    qt.setChannelCount(format.channelCount);
    qt.setSampleFormat(qtSampleFormat(format.sampleType));
    return qt;
}

AudioStreamFormat streamFormat(const QAudioFormat& qt)
{
    const std::optional<AudioStreamFormat::SampleType> type = sampleType(qt.sampleFormat());
    if (!type || !qt.isValid())
        return {};
    return {qt.sampleRate(), qt.channelCount(), *type};
}

AudioStreamFormat deliveredFormat(const QAudioDevice& device, const AudioStreamFormat& wanted)
{
    if (device.isNull())
        return {};
    if (device.isFormatSupported(qtFormat(wanted)))
        return wanted;
    return streamFormat(device.preferredFormat());
}

QString describe(QAudio::Error error)
{
    switch (error) {
    case QAudio::NoError:
        return QStringLiteral("No error");
    case QAudio::OpenError:
        return QStringLiteral("The audio input could not be opened");
    case QAudio::IOError:
        return QStringLiteral("The audio input could not be read");
    case QAudio::UnderrunError:
        return QStringLiteral("The audio input delivered no data");
    case QAudio::FatalError:
        return QStringLiteral("The audio input is not available");
    }
    return QStringLiteral("The audio input failed");
}

}  // namespace

// The capture thread's half: owns the audio source and cuts what it reads into blocks.
class QtAudioCapture::Stream final : public QObject {
public:
    Stream(std::function<void(QByteArrayView)> onBuffer, std::function<void()> onBroken)
        : m_onBuffer(std::move(onBuffer))
        , m_onBroken(std::move(onBroken))
    {
    }

    // Capture thread. An empty text when the stream runs, else why it does not.
    QString open(const QAudioDevice& device, const AudioStreamFormat& format)
    {
        m_frameBytes = format.bytesPerFrame();
        m_blockBytes = BlockFrames * m_frameBytes;
        m_source = new QAudioSource(device, qtFormat(format), this);
        m_source->setBufferSize(2 * m_blockBytes);
        m_device = m_source->start();
        if (!m_device || m_source->error() != QAudio::NoError)
            return describe(m_source->error());
        connect(m_device, &QIODevice::readyRead, this, &Stream::read);
        connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source->error() != QAudio::NoError && !m_closing)
                m_onBroken();
        });
        return {};
    }

    // Capture thread. Hands on what is left, even a short block, then ends the stream.
    void close()
    {
        m_closing = true;
        if (m_device)
            read();
        const qsizetype whole = m_pending.size() - m_pending.size() % m_frameBytes;
        if (whole > 0)
            m_onBuffer(QByteArrayView(m_pending.constData(), whole));
        m_pending.clear();
        if (m_source)
            m_source->stop();
        delete m_source;
        m_source = nullptr;
        m_device = nullptr;
    }

private:
    void read()
    {
        m_pending += m_device->readAll();
        qsizetype at = 0;
        for (; m_pending.size() - at >= m_blockBytes; at += m_blockBytes)
            m_onBuffer(QByteArrayView(m_pending.constData() + at, m_blockBytes));
        m_pending.remove(0, at);
    }

    std::function<void(QByteArrayView)> m_onBuffer;
    std::function<void()> m_onBroken;
    QAudioSource* m_source = nullptr;
    QIODevice* m_device = nullptr;
    QByteArray m_pending;
    int m_frameBytes = 1;
    int m_blockBytes = 0;
    bool m_closing = false;
};

QtAudioCapture::QtAudioCapture(QObject* parent)
    : QObject(parent)
    , m_inputsLook(new AudioInputsLook(this))
{
    connect(m_inputsLook, &AudioInputsLook::due, this, &QtAudioCapture::inputsChanged);
}

QtAudioCapture::~QtAudioCapture()
{
    stop();
}

AudioStreamFormat QtAudioCapture::inputFormat(const AudioStreamFormat& wanted)
{
    return deliveredFormat(QMediaDevices::defaultAudioInput(), wanted);
}

void QtAudioCapture::start(const AudioStreamFormat& wanted, Handlers handlers)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    const AudioStreamFormat format = deliveredFormat(device, wanted);
    if (!format.isUsable())
        throw AudioCaptureError(describe(QAudio::FatalError));

    const QPointer<QtAudioCapture> self(this);
    auto onBroken = [self] {
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    self->reportChange();
            },
            Qt::QueuedConnection);
    };
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("audio capture"));
    m_thread->start();
    m_stream = new Stream(std::move(handlers.onBuffer), std::move(onBroken));
    m_stream->moveToThread(m_thread.get());
    QString failure;
    QMetaObject::invokeMethod(
        m_stream, [&] { failure = m_stream->open(device, format); }, Qt::BlockingQueuedConnection);
    if (!failure.isEmpty()) {
        stop();
        throw AudioCaptureError(failure);
    }
    m_deviceId = device.id();
    m_devicePresent = true;
    m_defaultId = device.id();
    m_onConfigurationChange = std::move(handlers.onConfigurationChange);
    m_inputsLook->start();
}

void QtAudioCapture::stop()
{
    m_inputsLook->stop();
    m_onConfigurationChange = nullptr;
    if (!m_thread)
        return;
    Stream* stream = m_stream;
    QMetaObject::invokeMethod(
        stream,
        [stream] {
            stream->close();
            delete stream;
        },
        Qt::BlockingQueuedConnection);
    m_stream = nullptr;
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
}

// The list of inputs also changes when a device merely changes state; only the loss of the open
// device or a new default counts, each once.
void QtAudioCapture::inputsChanged()
{
    if (!m_thread)
        return;
    const QByteArray defaultId = QMediaDevices::defaultAudioInput().id();
    bool present = false;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        present = present || device.id() == m_deviceId;
    if (present == m_devicePresent && defaultId == m_defaultId)
        return;
    m_devicePresent = present;
    m_defaultId = defaultId;
    reportChange();
}

void QtAudioCapture::reportChange()
{
    if (m_onConfigurationChange)
        m_onConfigurationChange();
}
