#include "platform/QtAudioCapture.h"

#include "platform/AsyncTask.h"
#include "platform/SignalWait.h"
#include "platform/TimerSleeper.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>

#include <atomic>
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

using namespace std::chrono_literals;

}  // namespace

// The capture thread's half: owns the audio source and cuts what it reads into blocks. Once
// silenced it hands nothing on: nobody waits for it any more.
class QtAudioCapture::Stream final : public QObject {
public:
    Stream(std::function<void(QByteArrayView)> onBuffer, std::function<void()> onBroken,
           std::shared_ptr<std::atomic<bool>> silenced)
        : m_onBuffer(std::move(onBuffer))
        , m_onBroken(std::move(onBroken))
        , m_silenced(std::move(silenced))
    {
    }

    // Capture thread. An empty text when the stream runs, else why it does not. The sound server
    // may keep this waiting for as long as it likes.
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
            if (state == QAudio::StoppedState && m_source->error() != QAudio::NoError && !m_closing && !*m_silenced)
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
            hand(QByteArrayView(m_pending.constData(), whole));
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
            hand(QByteArrayView(m_pending.constData() + at, m_blockBytes));
        m_pending.remove(0, at);
    }

    void hand(QByteArrayView frames)
    {
        if (!*m_silenced)
            m_onBuffer(frames);
    }

    std::function<void(QByteArrayView)> m_onBuffer;
    std::function<void()> m_onBroken;
    std::shared_ptr<std::atomic<bool>> m_silenced;
    QAudioSource* m_source = nullptr;
    QIODevice* m_device = nullptr;
    QByteArray m_pending;
    int m_frameBytes = 1;
    int m_blockBytes = 0;
    bool m_closing = false;
};

// How a start ended, settled once, on the main thread, by the first of: the capture thread's
// answer, the time limit, stop().
struct QtAudioCapture::Opening {
    enum class End { opened, failed, timedOut, stopped };

    void settle(End how, QString why = {})
    {
        if (end)
            return;
        end = how;
        failure = std::move(why);
        Q_EMIT notifier.finished();
    }
    // The capture thread came back from the sound server.
    bool answered() const { return end == End::opened || end == End::failed; }

    std::optional<End> end;
    QString failure;
    TaskNotifier notifier;
};

QtAudioCapture::QtAudioCapture(Sleeper* sleeper, QObject* parent)
    : QObject(parent)
    , m_ownSleeper(sleeper ? nullptr : std::make_unique<TimerSleeper>())
    , m_sleeper(sleeper ? sleeper : m_ownSleeper.get())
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

QCoro::Task<> QtAudioCapture::start(AudioStreamFormat wanted, Handlers handlers, CancelToken token)
{
    stop();
    token.throwIfCancelled();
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
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("audio capture"));
    // A thread left stuck in the sound server ends on its own, whenever that is.
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
    const auto silenced = std::make_shared<std::atomic<bool>>(false);
    m_stream = new Stream(std::move(handlers.onBuffer), std::move(onBroken), silenced);
    m_silenced = silenced;
    m_stream->moveToThread(m_thread);
    const auto opening = std::make_shared<Opening>();
    m_opening = opening;
    QMetaObject::invokeMethod(
        m_stream,
        [stream = m_stream, device, format, opening] {
            const QString failure = stream->open(device, format);
            // The application object outlives every capture; the opening says whether anyone
            // still waits for this answer.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [opening, failure] {
                    opening->settle(failure.isEmpty() ? Opening::End::opened : Opening::End::failed, failure);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    const CancelToken limit = token.child();
    AsyncTask::start("audio capture start limit", [sleeper = m_sleeper, opening](CancelToken limitToken) {
        return limitStart(sleeper, opening, std::move(limitToken));
    }, limit);

    const SignalWait::End waited = co_await SignalWait(&opening->notifier, &TaskNotifier::finished, token);
    // The caller owns this capture and waits for this start, so it is still here.
    limit.cancel();
    if (m_opening != opening)
        throw CancellationError();  // stop() ended it meanwhile
    if (waited != SignalWait::End::Emitted) {
        stop();
        throw CancellationError();
    }
    if (opening->end != Opening::End::opened) {
        stop();
        throw AudioCaptureError(opening->end == Opening::End::failed
                                    ? opening->failure
                                    : QStringLiteral("The sound server did not answer"));
    }
    m_opening.reset();
    m_deviceId = device.id();
    m_devicePresent = true;
    m_defaultId = device.id();
    m_onConfigurationChange = std::move(handlers.onConfigurationChange);
    m_inputsLook->start();
}

QCoro::Task<> QtAudioCapture::limitStart(Sleeper* sleeper, std::shared_ptr<Opening> opening, CancelToken token)
{
    co_await sleeper->sleep(StartLimit, token);
    opening->settle(Opening::End::timedOut);
}

void QtAudioCapture::stop()
{
    m_inputsLook->stop();
    m_onConfigurationChange = nullptr;
    // A thread still in the sound server's hands is not waited for.
    const bool answered = !m_opening || m_opening->answered();
    if (m_opening) {
        m_opening->settle(Opening::End::stopped);
        m_opening.reset();
    }
    endStream(answered ? std::chrono::milliseconds(StopLimit) : 0ms);
}

void QtAudioCapture::endStream(std::chrono::milliseconds wait)
{
    if (!m_thread)
        return;
    QThread* thread = std::exchange(m_thread, nullptr);
    Stream* stream = std::exchange(m_stream, nullptr);
    const std::shared_ptr<std::atomic<bool>> silenced = std::exchange(m_silenced, nullptr);
    QMetaObject::invokeMethod(
        stream,
        [stream] {
            stream->close();
            delete stream;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (thread->wait(QDeadlineTimer(wait))) {
        delete thread;
        return;
    }
    // Whatever it still hands on reaches nobody.
    if (silenced)
        silenced->store(true);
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
