#include "platform/WavFileRecorder.h"

#include "platform/detail/SharedFileCalls.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QtEndian>

#include <limits>

#include <unistd.h>

namespace {

constexpr int BytesPerSample = 2;
// A tenth of a second of samples.
constexpr int BufferBytes = WavFileRecorder::SampleRate * BytesPerSample / 10;
// The RIFF size counts everything after its own field: the rest of the header and the data.
constexpr quint32 LargestData = std::numeric_limits<quint32>::max() - (WavFileRecorder::HeaderSize - 8);

void put16(char* at, quint16 value)
{
    qToLittleEndian(value, at);
}

void put32(char* at, quint32 value)
{
    qToLittleEndian(value, at);
}

// The canonical 44-byte header of 16-bit mono PCM holding `dataBytes` of samples.
QByteArray header(quint32 dataBytes)
{
    QByteArray out(WavFileRecorder::HeaderSize, '\0');
    char* at = out.data();
    memcpy(at, "RIFF", 4);
    put32(at + 4, quint32(WavFileRecorder::HeaderSize - 8) + dataBytes);
    memcpy(at + 8, "WAVEfmt ", 8);
    put32(at + 16, 16);
    put16(at + 20, 1);  // PCM
    put16(at + 22, 1);  // one channel
    put32(at + 24, WavFileRecorder::SampleRate);
    put32(at + 28, WavFileRecorder::SampleRate * BytesPerSample);
    put16(at + 32, BytesPerSample);
    put16(at + 34, 8 * BytesPerSample);
    memcpy(at + 36, "data", 4);
    put32(at + 40, dataBytes);
    return out;
}

}  // namespace

bool WavFileRecorder::inputAvailable()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

WavFileRecorder::WavFileRecorder(int fd) : m_fd(fd)
{
}

WavFileRecorder::~WavFileRecorder() = default;

bool WavFileRecorder::record()
{
    if (m_source)
        return false;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(SampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!SharedFileCalls::writeAll(m_fd, header(0)))
        return false;
    m_source = std::make_unique<QAudioSource>(device, format);
    // The sound server's default buffer holds about a second, which a short press would lose.
    m_source->setBufferSize(BufferBytes);
    m_input = m_source->start();
    if (!m_input || m_source->error() != QAudio::NoError) {
        m_source.reset();
        m_input = nullptr;
        return false;
    }
    QObject::connect(m_input, &QIODevice::readyRead, m_source.get(), [this] { drain(); });
    return true;
}

void WavFileRecorder::drain()
{
    const QByteArray block = m_input->readAll();
    if (block.isEmpty() || m_writeFailed)
        return;
    // A recording too long for a WAV header ends its data where the header can still count it.
    const qint64 room = qint64(LargestData) - m_dataBytes;
    const QByteArray kept = block.size() > room ? block.first(room - room % BytesPerSample) : block;
    if (!SharedFileCalls::writeAll(m_fd, kept)) {
        m_writeFailed = true;
        return;
    }
    m_dataBytes += quint32(kept.size());
}

bool WavFileRecorder::stop()
{
    if (!m_source)
        return false;
    drain();
    m_source->stop();
    m_source.reset();
    m_input = nullptr;
    const QByteArray complete = header(m_dataBytes);
    return !m_writeFailed && ::pwrite(m_fd, complete.constData(), size_t(complete.size()), 0) == complete.size();
}
