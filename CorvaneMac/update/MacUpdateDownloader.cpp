/*
 * Streams an update archive from the network into a new file and turns whatever goes wrong into a
 * MacSelfUpdateError. The fetch session hands over pieces of the body; each goes to the writer and
 * is then counted for progress. The session's outcome is held back until the writer has finished,
 * and only then does download() throw or return. A partly written file is left in place for the
 * caller to remove.
 */
#include "update/MacUpdateDownloader.h"

#include "platform/OwnedFd.h"
#include "update/MacSelfUpdateError.h"
#include "update/UpdateAddressRules.h"
#include "update/UpdateFetchSession.h"
#include "update/detail/UpdateArchiveWriter.h"

#include <QFile>

#include <fcntl.h>
#include <memory>

namespace {

using Kind = MacSelfUpdateError::Kind;

constexpr int MostRedirects = 3;
constexpr int CredentialsAsked = 401;

MacSelfUpdateError downloadError(const UpdateFetchSession::Failure& failure)
{
    using Failure = UpdateFetchSession::Failure::Kind;
    switch (failure.kind()) {
    case Failure::redirectRefused:
        return MacSelfUpdateError(Kind::redirectRefused);
    case Failure::challengeRefused:
        // A refused request for credentials is reported as if the host had answered 401.
        return MacSelfUpdateError::httpStatus(CredentialsAsked);
    case Failure::status:
        return MacSelfUpdateError::httpStatus(failure.status());
    case Failure::tooLarge:
        return MacSelfUpdateError(Kind::sizeMismatch);
    // No usable answer came back, which the user is told as a connection problem.
    case Failure::notHttp:
    case Failure::transport:
        break;
    }
    return MacSelfUpdateError(Kind::offline);
}

// Tells the fraction each time the whole percentage changes, the first piece included.
class PercentProgress {
public:
    PercentProgress(qint64 expected, MacUpdateDownloading::Progress progress)
        : m_expected(expected), m_progress(std::move(progress))
    {
    }

    void received(qint64 count)
    {
        m_received += count;
        // Whole-number division: of 200 expected bytes, the first gives 0 percent and the second
        // gives 1. The expected size must not be zero, which download() checks before creating
        // this object.
        const qint64 percent = m_received * 100 / m_expected;
        if (percent == m_lastReported)
            return;
        m_lastReported = percent;
        if (m_progress)
            m_progress(std::min(double(m_received) / double(m_expected), 1.0));
    }

    qint64 total() const { return m_received; }

private:
    qint64 m_expected;
    MacUpdateDownloading::Progress m_progress;
    qint64 m_received = 0;
    // No real percentage is -1, so the first piece is reported even at 0 percent.
    qint64 m_lastReported = -1;
};

}  // namespace

MacUpdateDownloader::MacUpdateDownloader() : MacUpdateDownloader(Settings()) {}

MacUpdateDownloader::MacUpdateDownloader(Settings settings) : m_settings(std::move(settings)) {}

QCoro::Task<> MacUpdateDownloader::download(UpdatePackage package, QString destination, Progress progress, CancelToken token)
{
    if (!isAllowedPackageURL(package.url, m_settings.origin) || package.size < 1)
        throw MacSelfUpdateError(Kind::redirectRefused);
    // O_EXCL makes the call fail if the name already exists, so no earlier file is overwritten or
    // continued.
    OwnedFd file(::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isValid())
        throw MacSelfUpdateError(Kind::installFailed);
    // Shared with the writer's thread until finish() ends.
    const auto writer = std::make_shared<UpdateArchiveWriter>(std::move(file));
    const auto counted = std::make_shared<PercentProgress>(package.size, std::move(progress));

    UpdateFetchSession::Options options;
    options.idleTimeout = m_settings.idleTimeout;
    options.resourceTimeout = m_settings.resourceTimeout;
    // Caps a body that is too long; one that is too short is caught by the total at the end.
    options.largestBody = package.size;
    options.tls = m_settings.tls;
    options.allowRedirect = [origin = m_settings.origin](const std::optional<QUrl>&, const std::optional<QUrl>& to, int count) {
        return count <= MostRedirects && isDownloadHostURL(to, origin);
    };
    // A disk slower than the network holds the transfer back instead of queueing the archive.
    options.bodyRoom = [writer] { return writer->room(); };
    options.onBody = [writer, counted](QByteArrayView piece) {
        // Disk errors arise on the writer's side and are noticed here when the next piece arrives,
        // so a full disk need not wait for the whole transfer.
        if (writer->failed())
            throw MacSelfUpdateError(Kind::installFailed);
        writer->append(piece.toByteArray());
        counted->received(piece.size());
    };

    // Kept instead of thrown at once: the writer must be awaited first, and C++ allows no co_await
    // inside a catch handler.
    std::optional<MacSelfUpdateError> failure;
    try {
        co_await UpdateFetchSession::get(package.url, std::move(options), std::move(token));
    } catch (const UpdateFetchSession::Failure& fetchFailure) {
        failure = downloadError(fetchFailure);
    } catch (const MacSelfUpdateError& error) {
        failure = error;
    } catch (const CancellationError&) {
        failure = MacSelfUpdateError(Kind::cancelled);
    }
    // The writer may still hold pieces; they end before its file is closed or its frame goes.
    const bool written = co_await writer->finish();
    // A write failure takes precedence over a fetch failure, as it may be what ended the transfer.
    if (!written)
        throw MacSelfUpdateError(Kind::installFailed);
    if (failure)
        throw *failure;
    if (counted->total() != package.size)
        throw MacSelfUpdateError(Kind::sizeMismatch);
}
