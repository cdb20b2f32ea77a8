#pragma once

#include <QJsonArray>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

// A PulseAudio daemon of the test's own, whose default output is a silent sink, "corvane_test_sink",
// 24000 Hz mono, and whose default microphone, "corvane_test_mic", hears that sink: what a test
// plays, the microphone records. A second silent output, "corvane_test_second" ("Second Output"),
// stands by. The process's audio goes to it (PULSE_SERVER), so make it before the first use of Qt
// Multimedia, in a test that runs in a process of its own (OwnProcess.h). Everything it started
// ends with it.
class PrivateSoundServer final {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();

    // Whether the daemon answers; the reason goes to the test log when it does not.
    bool isRunning() const { return m_running; }

    // Starts recording what the sink plays, as 16-bit samples at 24000 Hz; returns once the
    // recording runs.
    bool startRecording();
    // What the sink played since startRecording, once `length` more of it has arrived (the event
    // loop runs meanwhile), or what arrived within half a minute. For a test that hears nothing.
    QList<qint16> recorded(std::chrono::milliseconds length);
    // What the sink played since startRecording, once a sample louder than `level` has arrived and
    // then `quietAfter` of samples no louder (the event loop runs meanwhile): a sound heard, or
    // heard to its end, however late a busy machine starts it. A test failure when it is not
    // within half a minute.
    QList<qint16> recordedUntilHeard(int level, std::chrono::milliseconds quietAfter = {});

    // Plays a sound file into the sink and runs the event loop until it has been played; a test
    // failure when it cannot be.
    bool play(const QString& file);

    // Takes the microphones away, as when a headset is unplugged.
    bool unplugMicrophones() const;
    // Adds a microphone that hears the sink and makes it the default one.
    bool plugMicrophone(const QString& name) const;

    // Adds a silent output (a sink) or a microphone that hears the test sink (a source) by that
    // name, described to listeners as `description`.
    bool addOutput(const QString& name, const QString& description) const;
    bool addInput(const QString& name, const QString& description) const;

    static constexpr const char* SecondOutput = "corvane_test_second";

    // Plays a steady sine of `hertz` at half scale on the sink (the default one when empty), as a
    // client named "tone-<hertz>", for a minute or until the process it gives is killed.
    std::unique_ptr<QProcess> playTone(int hertz, const QString& sink = {}) const;
    bool setDefaultOutput(const QString& name) const;
    // Unloads the module that made the output.
    bool removeOutput(const QString& name) const;
    // The server's "sinks", "sink-inputs" or "modules", as pactl lists them in JSON; empty when it
    // cannot.
    QJsonArray list(const QString& kind) const;

    // Stops the daemon where it stands, as a sound server that no longer answers, and lets it go on.
    bool freeze();
    bool thaw();

    // Points this process's audio at a server that does not exist; like a server of its own, only
    // for a test that runs in a process of its own.
    static void pointAudioNowhere();

private:
    bool runs(const QStringList& arguments) const;
    // Starts the keep-alive and brings the sink to its latency.
    bool keepPrompt();
    // Runs the event loop until the recording holds `bytes`; a test failure when it does not in
    // time.
    bool readRecording(qsizetype bytes);
    // Ends the recording and gives its samples.
    QList<qint16> recordingEnded();
    std::unique_ptr<QProcess> tool(const QString& program, QStringList arguments) const;

    QTemporaryDir m_folder;
    QString m_server;
    QProcess m_daemon;
    std::unique_ptr<QProcess> m_keepAlive;
    std::unique_ptr<QProcess> m_recorder;
    QByteArray m_recording;
    bool m_running = false;
};
