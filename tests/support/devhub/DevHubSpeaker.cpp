/*
 * Imitates a running speaker agent through what one leaves on disk: a unit file, a heartbeat, a
 * meter block, a playback attempt and captions, with real sound only when the options ask for it.
 * install() writes the unit and the root before it constructs the object, because the meter opens
 * its file in that root. speak() lays the text out as timed words in m_line, tick() walks them 25
 * times a second, and end() clears the line whether it ran out, was skipped or was replaced.
 */
#include "support/devhub/DevHubSpeaker.h"

#include "support/SpeakerAgentFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

constexpr auto FrameEvery = std::chrono::milliseconds(40);  // 25 Hz
constexpr auto BeatEvery = std::chrono::milliseconds(1000);
constexpr double DoneWindow = 30;  // seconds a finished line stays in the heartbeat
constexpr double WordSounds = 0.85;  // of a word's time; the rest is a gap
const QString Unit = u"corvane-speaker.service"_s;
// The audible agent's voice: one process for its whole life, of the agent's shape (its arguments
// end "<root>/speaker.py run"), that says each "say <words>" line it reads and stops at "stop".
// Its sound carries its own pid, as a real agent's stream does, so the tap can leave it out.
const QString VoiceScript = uR"(while IFS= read -r line; do
  case $line in
    stop) [ -n "$player" ] && kill "$player" 2>/dev/null; player= ;;
    "say "*) [ -n "$player" ] && kill "$player" 2>/dev/null
      espeak-ng --stdout -s 175 "${line#say }" | PULSE_PROP="application.process.id=$$" paplay --client-name="Corvane speaker" &
      player=$! ;;
  esac
done
[ -n "$player" ] && kill "$player" 2>/dev/null)"_s;

double uptime()
{
    // Playback is timed on the monotonic clock, so setting the system's time neither stretches nor
    // cuts a line. Wall time goes into the heartbeat only.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double wallSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    // The bytes go to a temporary file that commit() renames into place, so a reader finds the old
    // content or the new, not half of it.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QString randomAttempt()
{
    // 16 bytes filled as four 32-bit numbers, giving 32 hex digits.
    QByteArray bytes(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

}  // namespace

std::unique_ptr<DevHubSpeaker> DevHubSpeaker::install(const Options& options, QString& error)
{
    const QString unitFile = unitPath(options.home);
    // exists() follows links and is false for a dangling one, so links are asked for separately.
    // NewOnly below also fails if the file appears after this check.
    if (QFileInfo(unitFile).exists() || QFileInfo(unitFile).isSymLink()) {
        error = u"%1 exists: a speaker agent is installed in this home, and the demo's never replaces it"_s.arg(unitFile);
        return nullptr;
    }
    const QString root = options.home + u"/.local/share/corvane-dev-hub/speaker"_s;
    QFile unit(unitFile);
    const QByteArray bytes = unitRunning(root);
    const bool made = QDir().mkpath(root) && QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        && QDir().mkpath(QFileInfo(unitFile).path()) && unit.open(QIODevice::NewOnly | QIODevice::WriteOnly)
        && unit.write(bytes) == bytes.size();
    if (!made) {
        error = u"could not write %1 and its root %2"_s.arg(unitFile, root);
        return nullptr;
    }
    // Closing flushes the buffered bytes, so the unit is complete on disk before the speaker
    // starts.
    unit.close();
    auto speaker = std::unique_ptr<DevHubSpeaker>(new DevHubSpeaker(options, root, unitFile));
    // Set before the checks below: if one fails, the destructor removes the unit only when its
    // content equals these bytes.
    speaker->m_unitBytes = bytes;
    if (!speaker->m_meter.isOpen() || !speaker->m_captions->isListening()) {
        error = u"could not open the meter block or the caption socket of %1"_s.arg(root);
        return nullptr;
    }
    return speaker;
}

DevHubSpeaker::DevHubSpeaker(Options options, QString root, QString unitFile)
    : m_options(std::move(options))
    , m_root(std::move(root))
    , m_unitFile(std::move(unitFile))
    , m_served(Unit)
    , m_meter(m_root)
    , m_captions(std::make_unique<DevHubCaptions>(m_root, m_options.runtimeFolder))
{
    connect(&m_heartbeat, &QTimer::timeout, this, &DevHubSpeaker::beat);
    connect(&m_frames, &QTimer::timeout, this, &DevHubSpeaker::tick);
    m_frames.setTimerType(Qt::PreciseTimer);
    m_heartbeat.start(BeatEvery);
    m_frames.start(FrameEvery);
    if (m_options.audible)
        startVoice();
    // The first heartbeat and meter block are written at once instead of one timer interval later.
    beat();
    tick();
}

void DevHubSpeaker::startVoice()
{
    m_voice = new QProcess(this);
    m_voice->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The words after the script become its $0, $1 and $2. The script does not use them; they give
    // the process its command line.
    m_voice->start(u"sh"_s, {u"-c"_s, VoiceScript, u"sh"_s, path(u"speaker.py"_s), u"run"_s});
    if (m_voice->waitForStarted())
        writeAtomically(path(u"speaker.pid"_s), QByteArray::number(m_voice->processId()));
}

DevHubSpeaker::~DevHubSpeaker()
{
    if (m_voice) {
        // End of input ends the script's read loop, after which it stops its player and exits. The
        // kill is for a shell that has not done so within two seconds.
        m_voice->closeWriteChannel();
        if (!m_voice->waitForFinished(2000))
            m_voice->kill();
    }
    m_captions.reset();
    QFile unit(m_unitFile);
    // A unit whose content has changed since install() is someone else's by now and stays.
    if (!m_unitBytes.isEmpty() && unit.open(QIODevice::ReadOnly) && unit.readAll() == m_unitBytes)
        unit.remove();
    QDir(m_root).removeRecursively();
}

double DevHubSpeaker::duration(const QString& spoken)
{
    double endsAt = 0;
    wordsOf(spoken, endsAt);
    return endsAt;
}

QList<DevHubSpeaker::Word> DevHubSpeaker::wordsOf(const QString& spoken, double& endsAt)
{
    static const QRegularExpression sentenceEnd(u"(?<=[.!?])\\s+"_s);
    QList<Word> words;
    // "Hi there. Bye." gives "Hi" at the opening's end, "Hi there." one word later, and "Bye."
    // after another word and a sentence pause. Text without words lasts just the opening and the
    // closing.
    double at = OpeningSeconds;
    const QStringList sentences = spoken.split(sentenceEnd, Qt::SkipEmptyParts);
    for (int sentence = 0; sentence < sentences.size(); ++sentence) {
        QString soFar;
        for (const QString& word : sentences[sentence].split(u' ', Qt::SkipEmptyParts)) {
            soFar += (soFar.isEmpty() ? QString() : u" "_s) + word;
            words.append({at, sentence, soFar});
            at += WordSeconds;
        }
        at += SentencePauseSeconds;
    }
    endsAt = at + ClosingSeconds;
    return words;
}

void DevHubSpeaker::speak(const DevHubSpokenLine& line)
{
    // A line still playing ends as skipped, so finished() is emitted for it before the new one
    // starts.
    if (m_line)
        end(true);
    Playing playing;
    playing.line = line;
    playing.words = wordsOf(line.spoken, playing.endsAt);
    playing.startedAt = uptime();
    playing.utterance = ++m_utterances;
    playing.attempt = randomAttempt();
    // A skip request for the attempt goes to a folder of its own that nobody else may open.
    const QString skipFolder = path(u"skip.local-"_s + playing.attempt);
    QDir().mkpath(skipFolder);
    QFile::setPermissions(skipFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The skip folder exists before the attempt is announced, so whoever reads the attempt can
    // already use it.
    writeAtomically(path(u"playback-attempt"_s), playing.attempt.toLatin1());
    writeAtomically(path(u"speaking"_s), QByteArray("1"));
    m_line = std::move(playing);
    tick();
}

void DevHubSpeaker::skip()
{
    if (m_line)
        end(true);
}

void DevHubSpeaker::beat()
{
    const double now = wallSeconds();
    QJsonObject done;
    for (auto entry = m_done.begin(); entry != m_done.end();) {
        // A line that ended at 100 is still listed at 130 and dropped at the next beat after that.
        if (now - entry.value() > DoneWindow) {
            entry = m_done.erase(entry);
            continue;
        }
        done.insert(entry.key(), entry.value());
        ++entry;
    }
    const QJsonObject heartbeat{{u"at"_s, now}, {u"done"_s, done}, {u"device"_s, m_options.device}};
    writeAtomically(path(u"heartbeat"_s), QJsonDocument(heartbeat).toJson(QJsonDocument::Compact));
}

void DevHubSpeaker::tick()
{
    const double now = uptime();
    if (m_line) {
        Playing& playing = *m_line;
        const double elapsed = now - playing.startedAt;
        // Asked first, so a request that arrives in the line's last frame still counts as a skip.
        // end() empties m_line, so "playing" must not be used after it.
        if (skipRequested()) {
            end(true);
        } else if (elapsed >= playing.endsAt) {
            end(false);
        } else {
            if (elapsed >= OpeningSeconds && m_voice && !playing.voiced) {
                playing.voiced = true;
                // simplified() folds line breaks into spaces; the script reads by line and would
                // take the rest of a broken text as another command.
                m_voice->write("say " + playing.line.spoken.simplified().toUtf8() + '\n');
            }
            // A loop, since a late frame may find several words due. Sentences are counted from 0
            // here and from 1 in the captions.
            while (playing.nextWord < playing.words.size() && playing.words[playing.nextWord].at <= elapsed) {
                const Word& word = playing.words[playing.nextWord++];
                m_captions->sendPiece(playing.utterance, quint32(word.sentence + 1), word.sentenceSoFar);
            }
        }
    }
    writeMeter(now);
}

void DevHubSpeaker::writeMeter(double now)
{
    SpeakerMeterBlock block;
    block.heartbeat = now;
    block.bands = {};
    block.state = m_line ? 1 : 0;
    block.lastAudio = now - 1;
    if (m_line) {
        Playing& playing = *m_line;
        const double elapsed = now - playing.startedAt;
        block.voice = playing.line.voice.toUtf8();
        block.title = playing.line.title.toUtf8();
        block.agent = playing.line.agent.toUtf8();
        block.origin = playing.line.origin.toUtf8();
        block.thread = playing.line.thread.toUtf8();
        if (elapsed < OpeningSeconds)
            block.flags = SpeakerMeterBlock::OpeningFlag;
        // The word begun last, or -1 before the first one. tick() advances nextWord before it
        // calls this, so the bands match the captions already sent.
        const qsizetype current = playing.nextWord - 1;
        if (current >= 0) {
            // Inside a word the bands swell and fall with it; between words the audio pauses.
            const double into = (elapsed - playing.words[current].at) / WordSeconds;
            if (into < WordSounds) {
                // The swell rises from 0 to 1 at 0.425 of the word and is back at 0 at 0.85. For
                // the first word the tone is 0.6, so the peak bands are 0.9, 0.45, 0.5 and 0.18.
                const double swell = std::sin(M_PI * into / WordSounds);
                const double tone = 0.6 + 0.4 * std::sin(double(current) * 1.7);
                block.bands = {float(0.9 * swell), float(0.75 * swell * tone), float(0.5 * swell), float(0.3 * swell * tone)};
                playing.lastAudio = now;
            }
        }
        // Until the first sound of a line the last audio is given as a second ago, as when idle.
        block.lastAudio = playing.lastAudio ? playing.lastAudio : now - 1;
    } else {
        block.voice.clear();
        block.title.clear();
    }
    m_meter.write(block);
}

void DevHubSpeaker::end(bool skipped)
{
    // m_line is emptied first, so the meter written below shows the idle state and a slot of
    // finished() may call speak() at once.
    const Playing playing = *std::exchange(m_line, std::nullopt);
    if (m_voice && playing.voiced)
        m_voice->write("stop\n");
    m_captions->sendClear();
    QFile::remove(path(u"speaking"_s));
    QFile::remove(path(u"playback-attempt"_s));
    QDir(path(u"skip.local-"_s + playing.attempt)).removeRecursively();
    m_done.insert(playing.line.id, wallSeconds());
    beat();
    writeMeter(uptime());
    Q_EMIT finished(playing.line.id, skipped);
}

bool DevHubSpeaker::skipRequested() const
{
    // Needs a current line. The folder's name holds that line's own attempt, so a late request for
    // an earlier line cannot skip this one.
    const QDir folder(path(u"skip.local-"_s + m_line->attempt));
    return !folder.entryList({u"*.json"_s}, QDir::Files).isEmpty();
}

QString DevHubSpeaker::path(const QString& name) const
{
    return m_root + u'/' + name;
}
