/*
 * Tracks which model files are on disk and drives one current download at a time. A download gets
 * a fresh id and runs as a coroutine that may outlast both its replacement and the store itself.
 * Its progress and result reach the published fields only while its id is still m_downloadID. When
 * it ends, finishDownload clears the download state and reads the installed files again. The
 * private setters emit only on a real change, while refreshInstalled always announces.
 */
#include "speech/MacWhisperModelStore.h"

#include "hub/ClientDebugLog.h"
#include "platform/FileSystemError.h"
#include "platform/LocalizedError.h"
#include "speech/MacLocalSTTError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QStandardPaths>

#include <cerrno>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What a failed download shows; a cancelled one shows nothing.
std::optional<QString> failureText(const std::exception_ptr& failure)
{
    // The stored exception is rethrown so that the handlers can choose by type; one without a
    // localized description gets the general download error. The pointer must not be null, which
    // finishDownload checks first.
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return std::nullopt;
    } catch (const LocalizedError& error) {
        return error.localizedDescription();
    } catch (...) {
        return MacLocalSTTError::downloadFailed({}).localizedDescription();
    }
}

}  // namespace

MacWhisperModelStore::Options MacWhisperModelStore::Options::standard()
{
    return {defaultDirectory(), &MacWhisperModelStore::publishedExpectation};
}

QString MacWhisperModelStore::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Corvane/models"_s;
}

MacModelExpectation MacWhisperModelStore::publishedExpectation(Kind kind)
{
    // A new kind needs a case here, otherwise it gets the empty expectation below.
    switch (kind) {
    case Kind::smallEnQ5_1:
        return {190'098'681, u"bfdff4894dcb76bbf647d56263ea2a96645423f1669176f4844a1bf8e478ad30"_s};
    case Kind::largeV3TurboQ5_0:
        return {574'041'195, u"394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2"_s};
    }
    return {};
}

MacWhisperModelStore::MacWhisperModelStore(const MacVoiceInputPrefs& prefs, Options options, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_options(std::move(options))
    , m_network(std::make_shared<QNetworkAccessManager>())
{
    m_network->setAutoDeleteReplies(false);
    // Has to run before the first download: the sweep goes by name pattern alone and cannot tell a
    // partial file in use from one left behind.
    sweepPartialFiles();
    refreshInstalled();
}

MacWhisperModelStore::~MacWhisperModelStore()
{
    // The coroutine may still be winding down after this. It holds a QPointer, which is null by
    // then, and its own share of the network manager.
    m_downloadTask.cancel();
}

QString MacWhisperModelStore::modelPath(Kind kind) const
{
    return QDir(m_options.directory).filePath(MacVoiceInputPrefs::modelFileName(kind));
}

bool MacWhisperModelStore::isInstalled(Kind kind) const
{
    const QFileInfo file(modelPath(kind));
    // Looks only at presence and size; the contents are not compared with the expected digest
    // here.
    return file.exists() && file.size() > 0;
}

void MacWhisperModelStore::refreshInstalled()
{
    m_installed.clear();
    for (const Kind kind : MacVoiceInputPrefs::AllWhisperModels) {
        if (isInstalled(kind))
            m_installed.append(kind);
    }
    Q_EMIT installedChanged();
}

void MacWhisperModelStore::download(Kind kind)
{
    // Clears the old id first, so late progress from the replaced download is ignored even when
    // the same kind is started again.
    cancelDownload();
    setDownloading(kind);
    setProgress(0);
    setDownloadError(std::nullopt);
    const QUuid id = QUuid::createUuid();
    // Set before the task starts, so that its progress counts as current from the first report.
    m_downloadID = id;
    m_downloadTask =
        AsyncTask::start("whisper model download",
                         [store = QPointer(this), network = m_network, id, url = m_prefs.downloadURL(kind),
                          destination = modelPath(kind), expected = m_options.expectation(kind)](CancelToken token) {
                             return runDownload(store, network, id, url, destination, expected, std::move(token));
                         });
}

// Static, with its parameters taken by value, so the coroutine's frame owns all it needs and
// reaches the store only through the guarded pointer.
QCoro::Task<> MacWhisperModelStore::runDownload(QPointer<MacWhisperModelStore> store,
                                                std::shared_ptr<QNetworkAccessManager> network, QUuid id, QUrl url,
                                                QString destination, MacModelExpectation expected, CancelToken token)
{
    const auto current = [store, id] { return store && store->m_downloadID == id; };
    const auto onProgress = [store, current](double fraction) {
        if (current())
            store->setProgress(fraction);
    };
    std::exception_ptr failure;
    try {
        co_await MacModelDownload::run(network, url, destination, expected, onProgress, token);
        if (current())
            store->setProgress(1.0);
    } catch (...) {
        failure = std::current_exception();
    }
    // Called for a replaced download as well, since the installed list is read again whichever
    // download ended.
    if (store)
        store->finishDownload(id, failure);
}

void MacWhisperModelStore::finishDownload(QUuid id, const std::exception_ptr& failure)
{
    // If download A was replaced by B, A's end finds B's id here: a failure of A is logged but not
    // shown, and B's task, kind and progress stay untouched.
    const bool current = m_downloadID == id;
    if (failure) {
        if (const std::optional<QString> text = failureText(failure)) {
            if (current)
                setDownloadError(text);
            logClientDebug(u"STT: Whisper model download failed"_s);
        }
    }
    if (current) {
        m_downloadID.reset();
        m_downloadTask = AsyncTask();
        setDownloading(std::nullopt);
        setProgress(0);
    }
    refreshInstalled();
}

void MacWhisperModelStore::cancelDownload()
{
    m_downloadTask.cancel();
    m_downloadTask = AsyncTask();
    // Without an id the cancelled run is no longer current, so even a success that arrives late
    // changes nothing but the installed list.
    m_downloadID.reset();
    setDownloading(std::nullopt);
    setProgress(0);
}

void MacWhisperModelStore::remove(Kind kind)
{
    // A download of the other kind goes on.
    if (m_downloading == kind)
        cancelDownload();
    // A file that is already gone counts as removed.
    if (::unlink(QFile::encodeName(modelPath(kind)).constData()) != 0 && errno != ENOENT)
        throw FileSystemError(errno);
    refreshInstalled();
}

void MacWhisperModelStore::discard(Kind kind)
{
    // Clearing first also lets a repeated failure with the same text be announced again, because
    // setDownloadError is silent when the text is unchanged.
    setDownloadError(std::nullopt);
    try {
        remove(kind);
    } catch (const FileSystemError& error) {
        setDownloadError(error.localizedDescription());
    }
}

void MacWhisperModelStore::sweepPartialFiles() const
{
    // What a download that never ended left behind; no download of this run has begun yet.
    const QDir folder(m_options.directory);
    // The names start with a dot, so without the Hidden filter they would not be listed.
    const QStringList partials = folder.entryList({u".*.part"_s}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : partials)
        ::unlink(QFile::encodeName(folder.filePath(name)).constData());
}

void MacWhisperModelStore::setDownloading(std::optional<Kind> kind)
{
    if (m_downloading == kind)
        return;
    m_downloading = kind;
    Q_EMIT downloadingChanged();
}

void MacWhisperModelStore::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged(progress);
}

void MacWhisperModelStore::setDownloadError(std::optional<QString> error)
{
    if (m_downloadError == error)
        return;
    m_downloadError = std::move(error);
    Q_EMIT downloadErrorChanged();
}
