/*
 * Runs a self-update as one coroutine whose stages hand over through files in a private work
 * folder: archive, unpacked copy, swap, relaunch. start() makes the cheap refusals first and then
 * launches runUpdate with a copy of all it needs, so the run can outlive the updater. Each run
 * carries the generation number it was started under. cancel() and the destructor raise that
 * number, and a run that finds it changed cleans up its folder without touching the phase. Every
 * phase change passes through setPhase, which is what observers hear.
 */
#include "update/MacSelfUpdater.h"

#include "hub/HexHelpers.h"
#include "platform/OffMainThread.h"
#include "platform/OwnedFd.h"
#include "platform/TestProcess.h"
#include "update/MacAppInstaller.h"
#include "update/MacArchiveExtractor.h"
#include "update/MacBundle.h"
#include "update/MacCodeVerifier.h"
#include "update/MacUpdateDownloader.h"
#include "update/UpdateAddressRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacSelfUpdateError::Kind;
using PhaseKind = MacSelfUpdater::Phase::Kind;

constexpr qint64 HashChunk = 1024 * 1024;
// A SHA-256 digest is 32 bytes, written as 64 hex digits.
constexpr qsizetype DigestLength = 64;

[[noreturn]] void fail(Kind kind)
{
    throw MacSelfUpdateError(kind);
}

bool isPlausiblePackage(const UpdatePackage& package)
{
    // The digest is later compared as text, so its length and letter case have to be settled here.
    // The size must be at least 1 because the download divides by it to get its percentage.
    return isAllowedPackageURL(package.url) && package.sha256.size() == DigestLength && !containsNonLowercaseHex(package.sha256)
        && package.size >= 1 && package.size <= UpdatePackage::LargestSize;
}

void removeWorkFolder(const std::optional<QString>& folder)
{
    if (folder)
        QDir(*folder).removeRecursively();
}

// Hashes from the descriptor's current position to the end, counting bytes on the way. The count
// is needed although the caller has already compared the size, since the file could change length
// while it is read.
QString sha256Of(int fd, qint64 expectedSize)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        fail(Kind::checksumMismatch);
    QByteArray chunk(HashChunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t count = ::read(fd, chunk.data(), size_t(chunk.size()));
        // A signal can interrupt read() before any byte arrives; that is no failure, so the read
        // is repeated.
        if (count < 0 && errno == EINTR)
            continue;
        // A read error leaves the loop just as the end of the file does; if bytes are missing, the
        // total below exposes it as sizeMismatch.
        if (count <= 0)
            break;
        // Tested before hashing, so a file that keeps growing cannot keep the loop running. With
        // 10 bytes expected and 8 counted, a read of 3 fails here.
        if (total + count > expectedSize)
            fail(Kind::sizeMismatch);
        total += count;
        EVP_DigestUpdate(context.get(), chunk.constData(), size_t(count));
    }
    if (total != expectedSize)
        fail(Kind::sizeMismatch);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return sha256HexBytes(QByteArray(reinterpret_cast<const char*>(digest), int(length))).join(QString());
}

}  // namespace

// What one run works with, copied at its start and constant afterwards. The parts are included so
// that their shared pointers keep them alive if the updater goes first.
struct MacSelfUpdater::Run {
    UpdatePackage package;
    ReleaseVersion release;
    qint64 installedBuild = 0;
    // The updater's m_generation when the run began; the run is current while the two are equal.
    qint64 generation = 0;
    QString installedApp;
    QString bundleIdentifier;
    Parts parts;
};

MacSelfUpdater::Parts MacSelfUpdater::Parts::defaults()
{
    // The installer gets the answer as it is now, whereas start() calls the isPermitted function
    // again each time.
    const bool permitted = defaultIsPermitted();
    return {defaultIsPermitted,
            std::make_shared<MacUpdateDownloader>(),
            std::make_shared<MacArchiveExtractor>(),
            std::make_shared<MacCodeVerifier>(),
            std::make_shared<MacAppInstaller>(permitted),
            defaultWorkParent,
            MacUpdateSignature::builtIn()};
}

MacSelfUpdater::MacSelfUpdater(QString installedApp, QString bundleIdentifier, Parts parts, QObject* parent)
    : QObject(parent)
    , m_installedApp(std::move(installedApp))
    , m_bundleIdentifier(std::move(bundleIdentifier))
    , m_parts(std::move(parts))
{
}

MacSelfUpdater::MacSelfUpdater(QObject* parent)
    : MacSelfUpdater(MacBundle::main().root(), DefaultBundleIdentifier, Parts::defaults(), parent)
{
}

MacSelfUpdater::~MacSelfUpdater()
{
    // The run ends on its own; stale, it touches nothing of this object on the way.
    ++m_generation;
    if (m_task)
        m_task->cancel();
}

void MacSelfUpdater::start(UpdatePackage package, ReleaseVersion release, std::optional<ReleaseVersion> current)
{
    if (m_phase.isBusy())
        return;
    if (!m_parts.isPermitted())
        return setPhase(Phase::failed(MacSelfUpdateError(Kind::notPermitted)));
    if (!isPlausiblePackage(package))
        return setPhase(Phase::failed(MacSelfUpdateError(Kind::redirectRefused)));
    try {
        // Before anything is fetched: a release that is not signed, or cannot be installed here,
        // is refused without downloading it.
        m_parts.signature.verify(m_bundleIdentifier, release, package);
        // Checked again right before the swap, because the folder may have changed during the
        // download.
        m_parts.installer->checkLocation(m_installedApp);
    } catch (const MacSelfUpdateError& error) {
        return setPhase(Phase::failed(error));
    } catch (...) {
        // Anything other than the update's own error is reported as a problem with the location.
        return setPhase(Phase::failed(MacSelfUpdateError(Kind::notWritable)));
    }
    // Raised before the Run is built, so the run carries the new number and an earlier one still
    // unwinding no longer matches.
    ++m_generation;
    setPhase(Phase::downloading(0));
    auto run = std::make_shared<const Run>(Run{std::move(package), release, current ? current->build : 0, m_generation,
                                               m_installedApp, m_bundleIdentifier, m_parts});
    // The coroutine is static and gets a QPointer, not this: the updater may be destroyed while
    // the run is suspended.
    m_task = AsyncTask::start("self-update", [self = QPointer(this), run](CancelToken token) {
        return runUpdate(self, run, std::move(token));
    });
}

void MacSelfUpdater::cancel()
{
    // Once installing has begun, the swap must not be abandoned halfway, so the call is ignored.
    if (m_phase.kind != PhaseKind::downloading && m_phase.kind != PhaseKind::verifying)
        return;
    // If run 3 is under way, this makes the number 4. When run 3 resumes it sees the difference,
    // removes its folder and leaves the phase set below alone.
    ++m_generation;
    if (m_task)
        m_task->cancel();
    m_task.reset();
    setPhase(Phase::failed(MacSelfUpdateError(Kind::cancelled)));
}

QCoro::Task<> MacSelfUpdater::runUpdate(QPointer<MacSelfUpdater> self, std::shared_ptr<const Run> run, CancelToken token)
{
    if (!self)
        co_return;
    // Declared outside the try block so that the cleanup after it can reach the folder. It stays
    // empty when no folder was made, and then nothing is removed.
    std::optional<QString> work;
    std::optional<MacSelfUpdateError> failure;
    try {
        work = makeWorkFolder(run->parts.workParent(run->installedApp));
        const QString archive = *work + u"/update.zip"_s;
        auto progress = [self, generation = run->generation](double fraction) {
            if (self)
                self->reportProgress(fraction, generation);
        };
        co_await run->parts.downloader->download(run->package, archive, std::move(progress), token);
        // While the run was suspended the updater may have been cancelled or destroyed. This check
        // has to come between a co_await and the next use of self.
        throwIfStale(self, *run, token);
        self->setPhase(Phase::of(PhaseKind::verifying));
        // The values are captured by copy, so the worker thread shares nothing with the coroutine
        // or the updater.
        auto check = [archive, size = run->package.size, sha256 = run->package.sha256] { verifyArchive(archive, size, sha256); };
        co_await runOffMainThread(std::move(check));
        throwIfStale(self, *run, token);
        const QString extracted = *work + u"/extracted"_s;
        // The extractor expects an existing folder. mkdir fails if the name is taken, so the
        // archive is unpacked into an empty one.
        if (::mkdir(QFile::encodeName(extracted).constData(), 0700) != 0)
            fail(Kind::extractionFailed);
        co_await run->parts.extractor->extract(archive, extracted);
        const QString app = findExtractedApp(extracted);
        throwIfStale(self, *run, token);
        co_await run->parts.verifier->verify(app, run->bundleIdentifier, run->release, run->package, run->installedBuild);
        throwIfStale(self, *run, token);
        // There is no co_await from here on, so the location check and the swap follow each other
        // without the run being suspended between them.
        self->setPhase(Phase::of(PhaseKind::installing));
        run->parts.installer->checkLocation(run->installedApp);
        run->parts.installer->install(run->installedApp, app);
        removeWorkFolder(work);
        // hasTask() turns false, but start() still refuses because the installing phase counts as
        // busy.
        self->m_task.reset();
        // The phase stays installing: the relaunched copy takes over, or, when it could not be
        // started, the new copy is installed for the next start.
        if (run->parts.installer->relaunch(run->installedApp))
            Q_EMIT self->terminationRequested();
        co_return;
    } catch (const MacSelfUpdateError& error) {
        failure = error;
    } catch (const CancellationError&) {
        failure = MacSelfUpdateError(Kind::cancelled);
    } catch (...) {
        failure = MacSelfUpdateError(Kind::installFailed);
    }
    // Also reached when install() throws, so the unpacked copy goes along with the archive.
    removeWorkFolder(work);
    // A cancelled or replaced run never writes the phase.
    if (self && self->m_generation == run->generation)
        self->finishRun(*run, Phase::failed(*failure));
}

void MacSelfUpdater::throwIfStale(const QPointer<MacSelfUpdater>& self, const Run& run, const CancelToken& token)
{
    if (token.isCancelled() || !self || self->m_generation != run.generation)
        throw CancellationError();
}

void MacSelfUpdater::reportProgress(double fraction, qint64 generation)
{
    // Progress only moves forward: at 0.42, a report of 0.42 or 0.41 is dropped, and so is a first
    // report of 0, since the phase starts there. Reports from an earlier run or after the download
    // has ended are dropped too.
    if (generation != m_generation || m_phase.kind != PhaseKind::downloading || fraction <= m_phase.fraction)
        return;
    setPhase(Phase::downloading(std::min(fraction, 1.0)));
}

void MacSelfUpdater::finishRun(const Run&, const Phase& failure)
{
    // The task is released before the phase is published. A slot that answers the failure by
    // calling start() would otherwise have its new task reset here.
    m_task.reset();
    setPhase(failure);
}

void MacSelfUpdater::setPhase(const Phase& phase)
{
    if (m_phase == phase)
        return;
    // Stored before the signal, so a slot that reads phase() sees the new value.
    m_phase = phase;
    Q_EMIT phaseChanged(m_phase);
}

bool MacSelfUpdater::defaultIsPermitted()
{
    for (const char* name : {"CV_MAC_TEST_HOST", "XCTestConfigurationFilePath", "XCTestBundlePath", "CV_CAPTURE_DIR"}) {
        if (qEnvironmentVariableIsSet(name))
            return false;
    }
    return !isTestProcess() && MacUpdateSignature::builtIn().hasKey();
}

QString MacSelfUpdater::defaultWorkParent(const QString& installedApp)
{
    // For "/opt/Corvane/" this gives "/opt". The path is cleaned first because with a trailing
    // slash path() would name the application folder itself.
    return QFileInfo(QDir::cleanPath(QDir(installedApp).absolutePath())).path();
}

QString MacSelfUpdater::makeWorkFolder(const QString& parent)
{
    const QString folder = parent + u"/corvane-update-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray path = QFile::encodeName(folder);
    // mkdir never reuses an existing entry, not even a link, so the folder is certain to be new.
    if (::mkdir(path.constData(), 0700) != 0)
        fail(Kind::installFailed);
    struct stat status {};
    // The process's umask can take bits away from the requested mode: with 0277 the folder would
    // get 0500 and is refused. lstat looks at the entry itself, not at the target of a link.
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || (status.st_mode & 0777) != 0700) {
        ::rmdir(path.constData());
        fail(Kind::installFailed);
    }
    return folder;
}

void MacSelfUpdater::verifyArchive(const QString& archive, qint64 size, const QString& sha256)
{
    // Sized on the descriptor that is then read, so the file measured is the file hashed.
    const OwnedFd file(::open(QFile::encodeName(archive).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!file.isValid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != size)
        fail(Kind::sizeMismatch);
    if (sha256Of(file.get(), size) != sha256)
        fail(Kind::checksumMismatch);
}

QString MacSelfUpdater::findExtractedApp(const QString& extracted)
{
    // Hidden and system entries are listed so that they count as well: a dotfile beside the
    // application makes two entries, and the archive is refused.
    const QStringList entries = QDir(extracted).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.size() != 1 || !AllowedAppNames.contains(entries.first()))
        fail(Kind::unexpectedContents);
    const QString app = extracted + u'/' + entries.first();
    struct stat status {};
    if (::lstat(QFile::encodeName(app).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        fail(Kind::unexpectedContents);
    const QString folder = QFileInfo(extracted).canonicalFilePath();
    const QString canonical = QFileInfo(app).canonicalFilePath();
    // The slash matters: without it "/w/extracted2/Corvane" would pass as lying inside
    // "/w/extracted". An empty folder is refused first, because the prefix would then be just "/",
    // which fits every absolute path.
    if (folder.isEmpty() || !canonical.startsWith(folder + u'/'))
        fail(Kind::unexpectedContents);
    return app;
}
