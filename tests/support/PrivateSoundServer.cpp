#include "support/PrivateSoundServer.h"

#include "support/WaitUntil.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr int Rate = 24000;
const QString Sink = u"corvane_test_sink"_s;
const QString Microphone = u"corvane_test_mic"_s;
// Generous: a busy machine may take seconds to start a daemon or move a stream along.
constexpr std::chrono::seconds StartLimit{30};
constexpr std::chrono::seconds RecordLimit{30};
constexpr std::chrono::seconds PlayLimit{30};

// A WAV header of 16-bit mono samples.
QByteArray waveHeader(int rate, qsizetype dataBytes)
{
    QByteArray header(44, '\0');
    char* at = header.data();
    std::memcpy(at, "RIFF", 4);
    qToLittleEndian(quint32(36 + dataBytes), at + 4);
    std::memcpy(at + 8, "WAVEfmt ", 8);
    qToLittleEndian(quint32(16), at + 16);
    qToLittleEndian(quint16(1), at + 20);
    qToLittleEndian(quint16(1), at + 22);
    qToLittleEndian(quint32(rate), at + 24);
    qToLittleEndian(quint32(rate * 2), at + 28);
    qToLittleEndian(quint16(2), at + 32);
    qToLittleEndian(quint16(16), at + 34);
    std::memcpy(at + 36, "data", 4);
    qToLittleEndian(quint32(dataBytes), at + 40);
    return header;
}

// The arguments of a remapped source that hears the sink: Qt lists no monitor source as an input,
// but a remapped one is an ordinary microphone.
QString microphoneOfSink(const QString& name)
{
    return u"master=%1.monitor source_name=%2 channels=1 channel_map=mono"_s.arg(Sink, name);
}

}  // namespace

PrivateSoundServer::PrivateSoundServer()
{
    const QString socket = m_folder.filePath(u"native"_s);
    m_server = u"unix:"_s + socket;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, m_folder.path());
    // On a bus the daemon claims a name that another test's daemon may hold, and ends.
    environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    environment.remove(u"DISPLAY"_s);
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(u"pulseaudio"_s,
                   {u"-n"_s, u"--daemonize=no"_s, u"--exit-idle-time=-1"_s, u"--system=false"_s,
                    u"--disallow-exit"_s, u"--use-pid-file=no"_s, u"--log-target=stderr"_s,
                    u"-L"_s, u"module-native-protocol-unix auth-anonymous=1 socket="_s + socket,
                    u"-L"_s, u"module-null-sink sink_name=%1 rate=%2 channels=1"_s.arg(Sink).arg(Rate),
                    u"-L"_s, u"module-null-sink sink_name=%1 rate=48000 channels=2 "_s.arg(QString::fromLatin1(SecondOutput))
                        + u"sink_properties='device.description=\"Second Output\"'"_s,
                    u"-L"_s, u"module-remap-source "_s + microphoneOfSink(Microphone)});
    if (!m_daemon.waitForStarted()) {
        ADD_FAILURE() << "pulseaudio did not start: " << m_daemon.errorString().toStdString();
        return;
    }
    const QDeadlineTimer deadline(StartLimit);
    bool ended = false;
    while (!deadline.hasExpired() && !ended && !runs({u"info"_s}))
        ended = m_daemon.waitForFinished(20);
    m_running = !ended && runs({u"info"_s}) && runs({u"set-default-sink"_s, Sink})
        && runs({u"set-default-source"_s, Microphone}) && keepPrompt();
    if (!m_running) {
        ADD_FAILURE() << "pulseaudio does not answer: " << m_daemon.readAll().toStdString();
        return;
    }
    qputenv("PULSE_SERVER", m_server.toUtf8());
}

bool PrivateSoundServer::keepPrompt()
{
    // An idle null sink runs with seconds of latency; a quiet low-latency stream keeps it, and the
    // microphone that hears it, prompt and never suspended.
    m_keepAlive = tool(u"pacat"_s, {u"--playback"_s, u"--device="_s + Sink, u"--latency-msec=20"_s});
    m_keepAlive->setStandardInputFile(u"/dev/zero"_s);
    m_keepAlive->start();
    const auto playing = [this] {
        auto list = tool(u"pactl"_s, {u"list"_s, u"short"_s, u"sink-inputs"_s});
        list->start();
        return list->waitForFinished() && !list->readAllStandardOutput().trimmed().isEmpty();
    };
    if (!m_keepAlive->waitForStarted() || !waitUntil(playing, StartLimit))
        return false;
    // The sink's first cycle still runs at its starting latency; suspending and resuming it starts
    // it again at the keep-alive's.
    return runs({u"suspend-sink"_s, Sink, u"1"_s}) && runs({u"suspend-sink"_s, Sink, u"0"_s});
}

bool PrivateSoundServer::unplugMicrophones() const
{
    return runs({u"unload-module"_s, u"module-remap-source"_s});
}

bool PrivateSoundServer::plugMicrophone(const QString& name) const
{
    return runs({u"load-module"_s, u"module-remap-source"_s, microphoneOfSink(name)})
        && runs({u"set-default-source"_s, name});
}

bool PrivateSoundServer::addOutput(const QString& name, const QString& description) const
{
    return runs({u"load-module"_s, u"module-null-sink"_s, u"sink_name=%1"_s.arg(name),
                 u"sink_properties='device.description=\"%1\"'"_s.arg(description)});
}

bool PrivateSoundServer::addInput(const QString& name, const QString& description) const
{
    return runs({u"load-module"_s, u"module-remap-source"_s, microphoneOfSink(name),
                 u"source_properties='device.description=\"%1\"'"_s.arg(description)});
}

std::unique_ptr<QProcess> PrivateSoundServer::playTone(int hertz, const QString& sink) const
{
    constexpr int ToneRate = 48000;
    const QString file = m_folder.filePath(u"tone-%1.wav"_s.arg(hertz));
    if (!QFileInfo::exists(file)) {
        QByteArray samples(ToneRate * 60 * 2, Qt::Uninitialized);
        for (int i = 0; i < ToneRate * 60; ++i) {
            const auto value = qint16(16384 * std::sin(2 * M_PI * hertz * i / double(ToneRate)));
            qToLittleEndian(value, samples.data() + 2 * i);
        }
        QFile wave(file);
        if (!wave.open(QIODevice::WriteOnly) || wave.write(waveHeader(ToneRate, samples.size()) + samples) < 0)
            ADD_FAILURE() << "could not write " << file.toStdString();
    }
    QStringList arguments{u"--client-name=tone-%1"_s.arg(hertz), file};
    if (!sink.isEmpty())
        arguments.prepend(u"--device="_s + sink);
    auto player = tool(u"paplay"_s, arguments);
    player->start();
    return player;
}

bool PrivateSoundServer::setDefaultOutput(const QString& name) const
{
    return runs({u"set-default-sink"_s, name});
}

bool PrivateSoundServer::removeOutput(const QString& name) const
{
    for (const QJsonValue sink : list(u"sinks"_s)) {
        if (sink[u"name"_s].toString() == name)
            return runs({u"unload-module"_s, QString::number(sink[u"owner_module"_s].toInteger())});
    }
    return false;
}

QJsonArray PrivateSoundServer::list(const QString& kind) const
{
    auto process = tool(u"pactl"_s, {u"--format=json"_s, u"list"_s, kind});
    process->start();
    if (!process->waitForFinished())
        return {};
    return QJsonDocument::fromJson(process->readAllStandardOutput()).array();
}

bool PrivateSoundServer::play(const QString& file)
{
    auto player = tool(u"paplay"_s, {u"--device="_s + Sink, file});
    player->start();
    if (!waitUntil([&] { return player->state() == QProcess::NotRunning; }, PlayLimit))
        return false;
    if (player->exitStatus() == QProcess::NormalExit && player->exitCode() == 0)
        return true;
    ADD_FAILURE() << "paplay could not play " << file.toStdString() << ": "
                  << player->readAllStandardError().toStdString();
    return false;
}

PrivateSoundServer::~PrivateSoundServer()
{
    for (QProcess* process : {m_recorder.get(), m_keepAlive.get(), &m_daemon}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
}

bool PrivateSoundServer::freeze()
{
    return m_running && ::kill(pid_t(m_daemon.processId()), SIGSTOP) == 0;
}

bool PrivateSoundServer::thaw()
{
    return m_running && ::kill(pid_t(m_daemon.processId()), SIGCONT) == 0;
}

bool PrivateSoundServer::runs(const QStringList& arguments) const
{
    auto process = tool(u"pactl"_s, arguments);
    process->start();
    return process->waitForFinished() && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

std::unique_ptr<QProcess> PrivateSoundServer::tool(const QString& program, QStringList arguments) const
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    arguments.prepend(u"--server="_s + m_server);
    process->setArguments(arguments);
    return process;
}

bool PrivateSoundServer::startRecording()
{
    m_recorder = tool(u"parec"_s, {u"--device="_s + Sink + u".monitor"_s, u"--raw"_s, u"--format=s16le"_s,
                                   u"--rate=%1"_s.arg(Rate), u"--channels=1"_s, u"--latency-msec=10"_s});
    m_recorder->start();
    m_recording.clear();
    // Recording has begun once the first samples arrive.
    return m_recorder->waitForStarted() && readRecording(1);
}

bool PrivateSoundServer::readRecording(qsizetype bytes)
{
    return waitUntil(
        [&] {
            m_recording += m_recorder->readAllStandardOutput();
            return m_recording.size() >= bytes || m_recorder->state() != QProcess::Running;
        },
        RecordLimit)
        && m_recording.size() >= bytes;
}

QList<qint16> PrivateSoundServer::recorded(std::chrono::milliseconds length)
{
    readRecording(m_recording.size() + 2 * Rate * length.count() / 1000);
    return recordingEnded();
}

QList<qint16> PrivateSoundServer::recordedUntilHeard(int level, std::chrono::milliseconds quietAfter)
{
    const qsizetype quietSamples = Rate * quietAfter.count() / 1000;
    qsizetype scanned = 0;
    qsizetype lastLoud = -1;
    waitUntil(
        [&] {
            m_recording += m_recorder->readAllStandardOutput();
            const qsizetype samples = m_recording.size() / 2;
            for (; scanned < samples; ++scanned) {
                if (std::abs(int(qFromLittleEndian<qint16>(m_recording.constData() + 2 * scanned))) > level)
                    lastLoud = scanned;
            }
            return (lastLoud >= 0 && samples - 1 - lastLoud >= quietSamples) || m_recorder->state() != QProcess::Running;
        },
        PlayLimit);
    return recordingEnded();
}

QList<qint16> PrivateSoundServer::recordingEnded()
{
    m_recorder->kill();
    m_recorder->waitForFinished();
    QList<qint16> samples;
    samples.reserve(m_recording.size() / 2);
    for (qsizetype at = 0; at + 1 < m_recording.size(); at += 2)
        samples.append(qFromLittleEndian<qint16>(m_recording.constData() + at));
    return samples;
}

void PrivateSoundServer::pointAudioNowhere()
{
    qputenv("PULSE_SERVER", QByteArrayLiteral("unix:/nonexistent/corvane-test-sound"));
}
