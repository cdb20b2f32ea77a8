/*
 * Records the microphone into a newly created WAV file and returns that file's bytes. start()
 * builds a complete Recording locally and moves it into m_recording only once the recorder runs,
 * so a non-null m_recording means a capture is in progress. stop() and cancel() both finish
 * through end(), which empties m_recording and deletes the file; stop() reads the bytes before
 * that. The level, partial text and hold parts of the interface are ignored or answered with empty
 * values.
 */
#include "talk/TalkRecorder.h"

#include "platform/OwnedFd.h"
#include "platform/PrivateScratchFolder.h"
#include "platform/SharedFolder.h"
#include "platform/StringTable.h"
#include "platform/WavFileRecorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QUuid>

using namespace Qt::StringLiterals;

// Members are destroyed in reverse order, so the recorder goes before the descriptor it writes to,
// and the folder goes last.
struct TalkRecorder::Recording {
    SharedFolder folder;
    QString name;
    OwnedFd file;
    std::unique_ptr<WavFileRecorder> recorder;
    QElapsedTimer startedAt;
};

const char* TalkRecorderError::what() const noexcept
{
    return "the talk recorder did not start";
}

QString TalkRecorderError::localizedDescription() const
{
    return localized("The recorder did not start.");
}

TalkRecorder::Mic TalkRecorder::microphonePermission()
{
    return WavFileRecorder::inputAvailable() ? Mic::granted : Mic::denied;
}

QCoro::Task<bool> TalkRecorder::requestPermission()
{
    co_return microphonePermission() == Mic::granted;
}

std::optional<QString> TalkRecorder::defaultFolder()
{
    return PrivateScratchFolder::path();
}

TalkRecorder::TalkRecorder(std::optional<QString> folder) : m_folder(std::move(folder))
{
}

TalkRecorder::~TalkRecorder()
{
    // Destroying the object in mid-capture therefore also stops the recorder and deletes the file.
    cancel();
}

double TalkRecorder::elapsed() const
{
    // Nanoseconds become seconds: 1,500,000,000 gives 1.5. Without a capture the answer is 0.
    return m_recording ? double(m_recording->startedAt.nsecsElapsed()) / 1e9 : 0;
}

QList<float> TalkRecorder::samples() const
{
    return {};
}

QString TalkRecorder::partialTranscript() const
{
    return {};
}

QCoro::Task<> TalkRecorder::start(CancelToken token)
{
    // This comes before the token check, so a start that is already cancelled still ends the
    // earlier capture and deletes its file.
    cancel();
    token.throwIfCancelled();
    if (!m_folder)
        throw TalkRecorderError();
    SharedFileResult<SharedFolder> folder = PrivateScratchFolder::open(*m_folder);
    if (!folder)
        throw TalkRecorderError();
    const QString name = FilePrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".wav"_s;
    SharedFileResult<OwnedFd> file = folder.value().createExclusive(name);
    if (!file)
        throw TalkRecorderError();
    // The recorder stays null here because it is built next, from the descriptor that this struct
    // now owns.
    auto recording = std::make_unique<Recording>(
        Recording{std::move(folder).value(), name, std::move(file).value(), nullptr, QElapsedTimer()});
    recording->recorder = std::make_unique<WavFileRecorder>(recording->file.get());
    // m_recording is not set yet, so end() could not find this file; a refused start has to remove
    // it here.
    if (!recording->recorder->record()) {
        (void)recording->folder.remove(name);
        throw TalkRecorderError();
    }
    // The clock starts after the recorder has accepted, so elapsed() leaves out the time spent on
    // setting up.
    recording->startedAt.start();
    m_recording = std::move(recording);
    co_return;
}

std::unique_ptr<TalkRecorder::Recording> TalkRecorder::end()
{
    // Moving the recording out first leaves m_recording null, so a second call finds nothing to
    // delete and returns null.
    std::unique_ptr<Recording> recording = std::move(m_recording);
    if (recording)
        (void)recording->folder.remove(recording->name);
    return recording;
}

std::optional<QByteArray> TalkRecorder::stop()
{
    if (!m_recording)
        return std::nullopt;
    // The result is only kept for now: even after a failed stop the file must still be deleted
    // below.
    const bool complete = m_recording->recorder->stop();
    // Read back through its name, as the file this recording made: a regular file of this user's,
    // never a link.
    const SharedFileResult<SharedFile> file = SharedFile::open(m_recording->folder, m_recording->name,
                                                               SizeRange{WavFileRecorder::HeaderSize, LargestFile},
                                                               PrivateScratchFolder::access());
    // The bytes must be in memory before end() removes the file. A failed open is passed on as a
    // failed read, so one check covers both.
    SharedFileResult<QByteArray> bytes = file ? file.value().readAll() : SharedFileResult<QByteArray>(file.error());
    end();
    if (!complete || !bytes)
        return std::nullopt;
    return std::move(bytes).value();
}

void TalkRecorder::cancel()
{
    // The result does not matter here, since the file is thrown away.
    if (m_recording)
        m_recording->recorder->stop();
    end();
}

void TalkRecorder::setHeld(bool)
{
}

QCoro::Task<MacTalkRecording::FinalTranscript> TalkRecorder::finalTranscript(QString fallback, double)
{
    // There is no transcript to wait for, so the fallback is handed back at once and the timeout
    // is unused.
    co_return FinalTranscript{std::move(fallback), false};
}

void TalkRecorder::setHandlers(std::function<void(double)>, std::function<void(const QString&)>, std::function<void()>)
{
}

void TalkRecorder::removeLeftovers()
{
    if (const std::optional<QString> folder = defaultFolder())
        removeLeftovers(*folder);
}

void TalkRecorder::removeLeftovers(const QString& path)
{
    // A folder that cannot be opened or listed holds nothing to delete; failures to delete are ignored.
    const SharedFileResult<SharedFolder> folder = SharedFolder::open(path, PrivateScratchFolder::access());
    if (!folder)
        return;
    const SharedFileResult<QStringList> names = folder.value().entryNames();
    if (!names)
        return;
    for (const QString& name : names.value()) {
        if (!name.startsWith(FilePrefix))
            continue;
        const SharedFileResult<FileStatus> entry = folder.value().lookup(name);
        if (!entry || entry.value().owner != AccessChecks::currentUser())
            continue;
        // A folder needs its contents deleted too; other entries are removed by name through the
        // folder opened above.
        if (entry.value().type == FileType::Folder)
            QDir(QDir(path).filePath(name)).removeRecursively();  // never follows a link inside
        else
            (void)folder.value().remove(name);
    }
}
