/*
 * Transcribes one clip by running a command-line program once. The WAV bytes go into a private
 * scratch folder under a fresh name, the child process gets that path with the model and options,
 * and its standard output is folded into one line of text. File errors, a timeout and a failed
 * exit are thrown as exceptions, and the clip is removed on each of these ways out once it has
 * been written.
 */
#include "speech/MacWhisperOneShot.h"

#include "platform/FileSystemError.h"
#include "platform/PrivateScratchFolder.h"
#include "speech/MacLocalSTTError.h"

#include <QDir>
#include <QUuid>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// Empty text counts as absent, so no option is passed with an empty value.
bool isPresent(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

FileSystemError fileError(const SharedFileError& error)
{
    // An error that carries no code is reported as EACCES, so the exception never holds 0.
    return FileSystemError(error.code != 0 ? error.code : EACCES);
}

// Removes the clip when the run ends, whichever way.
class ClipFile final {
public:
    ClipFile(SharedFolder folder, QString name) : m_folder(std::move(folder)), m_name(std::move(name)) {}
    // The result is dropped because a destructor has no way to report it.
    ~ClipFile() { (void)m_folder.remove(m_name); }
    ClipFile(const ClipFile&) = delete;
    ClipFile& operator=(const ClipFile&) = delete;

private:
    SharedFolder m_folder;
    QString m_name;
};

QString stripped(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).trimmed();
}

}  // namespace

QString MacWhisperOneShot::inputFileName()
{
    // The new UUID keeps the clips of overlapping runs apart.
    return u"cv-whisper-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".wav"_s;
}

QStringList MacWhisperOneShot::arguments(const QString& modelPath, const QString& wavPath,
                                         const std::optional<QString>& language, const std::optional<QString>& prompt)
{
    QStringList arguments{u"-m"_s, modelPath, u"-f"_s, wavPath, u"--no-timestamps"_s, u"-nt"_s, u"-np"_s};
    if (isPresent(language))
        arguments << u"-l"_s << *language;
    if (isPresent(prompt))
        arguments << u"--prompt"_s << *prompt;
    return arguments;
}

// Blank lines vanish and the rest are joined by single spaces: " Hello", an empty line and "there
// " give "Hello there".
QString MacWhisperOneShot::transcript(const QByteArray& standardOutput)
{
    QStringList words;
    for (const QString& line : QString::fromUtf8(standardOutput).split(u'\n')) {
        qsizetype start = 0;
        qsizetype end = line.size();
        while (start < end && (line[start] == u' ' || line[start] == u'\t'))
            ++start;
        while (end > start && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
            --end;
        if (end > start)
            words.append(line.sliced(start, end - start));
    }
    return words.join(u' ');
}

QCoro::Task<QString> MacWhisperOneShot::run(QString program, QString modelPath, QByteArray wav,
                                            std::optional<QString> language, std::optional<QString> prompt,
                                            ChildRunLimits limits, CancelToken token)
{
    SharedFileResult<SharedFolder> folder = PrivateScratchFolder::open();
    if (!folder)
        throw fileError(folder.error());
    const QString name = inputFileName();
    const QString path = QDir(*PrivateScratchFolder::path()).filePath(name);
    if (const SharedFileResult<> written = folder.value().writeAtomically(name, wav); !written)
        throw fileError(written.error());
    // Made only after the write succeeded, and kept in the coroutine's frame across the await, so
    // the file stays in place while the child reads it.
    const ClipFile clip(std::move(folder).value(), name);

    const ChildOutput output =
        co_await ChildProcess::run(program, arguments(modelPath, path, language, prompt), limits, token);
    // Tested before the exit state, so a run that hit its limit is reported as timed out and not
    // by its error output.
    if (output.timedOut)
        throw MacLocalSTTError::transcriptionFailed(u"timed out"_s);
    if (output.crashed || output.exitCode != 0)
        throw MacLocalSTTError::transcriptionFailed(stripped(output.standardError));
    co_return transcript(output.standardOutput);
}
