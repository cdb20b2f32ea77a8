#pragma once

#include "support/UserUnitRegistry.h"
#include "support/devhub/DevHubCaptions.h"
#include "support/devhub/DevHubMeter.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

// A line as the speaker agent speaks it: the hub's line id, the words as spoken (the captions
// carry them; the written text may differ, "pytest" is spoken "pie test"), and what the meter's
// block tells about it.
struct DevHubSpokenLine {
    QString id;
    QString spoken;
    QString voice;
    QString title;
    QString agent;
    QString origin;
    QString thread;
};

// A local speaker agent of the demo hub, in a home it is given: the user unit
// corvane-speaker.service naming a demo root, and in that root what the application reads of a
// running agent: the heartbeat (every second; the lines it finished lately, its device), the
// "speaking" marker and the playback attempt while a line plays, skip requests for that attempt,
// the meter block (25 times a second, on the system's uptime) and the caption socket in the
// runtime folder. A line plays in two phases: a short opening, then word after word, each word a
// caption revision and a rise of the meter's bands; at its end the captions clear.
// With `audible`, espeak-ng says the words through the sound server as well, from a voice process
// of the agent's shape (arguments ending "<root>/speaker.py run", its pid in "speaker.pid").
class DevHubSpeaker final : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString home;
        QString runtimeFolder;  // where the caption socket goes
        QString device;         // this computer's device id, named in the heartbeat
        bool audible = false;
    };

    static constexpr double OpeningSeconds = 0.6;
    static constexpr double WordSeconds = 0.34;
    static constexpr double SentencePauseSeconds = 0.25;
    static constexpr double ClosingSeconds = 0.3;

    // Installs the agent: nothing and a reason when the home has a speaker unit already (this
    // never replaces one) or a file cannot be written.
    static std::unique_ptr<DevHubSpeaker> install(const Options& options, QString& error);
    // Stops: removes the unit file it wrote (unless it changed since) and the demo root.
    ~DevHubSpeaker() override;

    QString root() const { return m_root; }
    QString unitFile() const { return m_unitFile; }
    QString captionSocket() const { return m_captions->path(); }
    qsizetype captionReaders() const { return m_captions->readerCount(); }
    bool isSpeaking() const { return m_line.has_value(); }

    // Speaks the line; a line already playing ends first, as skipped.
    void speak(const DevHubSpokenLine& line);
    // Ends the line being spoken, as a skip request does.
    void skip();
    // How long a line of these spoken words takes, opening and closing included.
    static double duration(const QString& spoken);

Q_SIGNALS:
    // A line ended, spoken to its end or skipped.
    void finished(const QString& lineId, bool skipped);

private:
    DevHubSpeaker(Options options, QString root, QString unitFile);

    struct Word {
        double at = 0;  // seconds after the line's start
        int sentence = 0;
        QString sentenceSoFar;
    };
    struct Playing {
        DevHubSpokenLine line;
        QList<Word> words;
        double startedAt = 0;  // uptime
        double endsAt = 0;     // seconds after the start
        qsizetype nextWord = 0;
        quint64 utterance = 0;
        QString attempt;
        double lastAudio = 0;
        bool voiced = false;
    };

    static QList<Word> wordsOf(const QString& spoken, double& endsAt);
    void startVoice();
    void beat();
    void tick();
    void writeMeter(double now);
    void end(bool skipped);
    bool skipRequested() const;
    QString path(const QString& name) const;

    Options m_options;
    QString m_root;
    QString m_unitFile;
    QByteArray m_unitBytes;
    ServedUserUnit m_served;
    DevHubMeter m_meter;
    std::unique_ptr<DevHubCaptions> m_captions;
    QTimer m_heartbeat;
    QTimer m_frames;
    std::optional<Playing> m_line;
    QMap<QString, double> m_done;  // line id -> when it finished (seconds since 1970)
    quint64 m_utterances = 0;
    QPointer<QProcess> m_voice;
};
