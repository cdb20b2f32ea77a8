#include "speech/MacModelDownload.h"

#include "hub/HexHelpers.h"
#include "hub/HubTransport.h"
#include "hub/HubTransportError.h"
#include "hub/ReplyProgress.h"
#include "platform/FileSystemError.h"
#include "platform/OffMainThread.h"
#include "platform/OwnedFd.h"
#include "platform/SignalWait.h"
#include "speech/MacLocalSTTError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 ReadChunk = 256 * 1024;
constexpr int IdleTimeoutMs = 60'000;
constexpr int MostRedirects = 10;
constexpr double TransferShare = 0.95;
constexpr double ProgressStep = 0.01;
constexpr double HashedProgress = 0.99;

// The partial file of one download and the digest of what went into it. Used by one thread at a
// time; removed when dropped unless installed.
class PartialModelFile final {
public:
    explicit PartialModelFile(const QString& destination)
    {
        const QFileInfo target(destination);
        if (!QDir().mkpath(target.absolutePath()))
            throw FileSystemError(errno != 0 ? errno : EACCES);
        m_path =
            target.absoluteDir().filePath(u"."_s + target.fileName() + u"."_s
                                          + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".part"_s);
        m_fd.reset(
            ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!m_fd.isValid())
            throw FileSystemError(errno);
    }
    ~PartialModelFile()
    {
        if (!m_installed)
            ::unlink(QFile::encodeName(m_path).constData());
    }
    PartialModelFile(const PartialModelFile&) = delete;
    PartialModelFile& operator=(const PartialModelFile&) = delete;

    qint64 size() const { return m_size; }

    void append(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t count =
                ::write(m_fd.get(), bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                throw FileSystemError(count < 0 ? errno : EIO);
            done += count;
        }
        m_hash.addData(bytes);
        m_size += bytes.size();
    }

    // The digest of everything appended and of `extra`, which is hashed but not kept.
    QString digest(const QByteArray& extra = {})
    {
        m_hash.addData(extra);
        return sha256HexBytes(m_hash.result()).join(QString());
    }

    // Flushes the file to disk, closes it and renames it onto the destination in one step.
    void install(const QString& destination)
    {
        if (::fsync(m_fd.get()) != 0 || !m_fd.close())
            throw FileSystemError(errno);
        if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(destination).constData()) != 0)
            throw FileSystemError(errno);
        m_installed = true;
    }

private:
    QString m_path;
    OwnedFd m_fd;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_size = 0;
    bool m_installed = false;
};

// Hands on the transfer's share of the progress in steps of at least 0.01.
class TransferProgress final {
public:
    TransferProgress(qint64 expectedSize, MacModelDownload::Progress onProgress)
        : m_expectedSize(expectedSize)
        , m_onProgress(std::move(onProgress))
    {
    }

    void report(qint64 received, const QNetworkReply& reply)
    {
        const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
        qint64 total = announced.isValid() ? announced.toLongLong() : 0;
        if (total < 1)
            total = m_expectedSize;
        if (total < 1)
            return;
        const double fraction =
            std::min(static_cast<double>(received) / static_cast<double>(total) * TransferShare, TransferShare);
        if (fraction - m_lastReported < ProgressStep)
            return;
        m_lastReported = fraction;
        m_onProgress(fraction);
    }

private:
    qint64 m_expectedSize;
    MacModelDownload::Progress m_onProgress;
    double m_lastReported = -1;
};

QNetworkRequest modelRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    HubTransport::prepare(request);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MostRedirects);
    request.setTransferTimeout(IdleTimeoutMs);
    return request;
}

// Throws unless the reply is a 2xx; called once its body starts or it ended.
void judgeStatus(const QNetworkReply& reply)
{
    const std::optional<int> status = HubTransport::headerStatus(reply);
    const int code = status ? *status : HubTransport::finishedStatus(reply);
    if (code < 200 || code > 299)
        throw MacLocalSTTError::downloadFailed(u"HTTP "_s + QString::number(code));
}

// Qt can end a reply whose connection closed mid-body without an error; a body shorter than its
// stated length is a lost connection, not a file that fails its digest.
void throwIfBodyCutShort(const QNetworkReply& reply, qint64 received)
{
    if (!reply.rawHeader("Content-Encoding").isEmpty())
        return;  // the stated length counts encoded bytes
    const QVariant stated = reply.header(QNetworkRequest::ContentLengthHeader);
    if (stated.isValid() && received < stated.toLongLong())
        throw HubTransportError::fromNetworkError(QNetworkReply::RemoteHostClosedError);
}

}  // namespace

QCoro::Task<> MacModelDownload::run(std::shared_ptr<QNetworkAccessManager> network, QUrl url, QString destination,
                                    MacModelExpectation expected, Progress onProgress, CancelToken token)
{
    const QString expectedDigest = expected.sha256.toLower();
    // Owned here alone, so the file goes when the download ends, whichever way; the work below
    // borrows it and always ends before this frame does.
    auto create = [destination] { return std::make_unique<PartialModelFile>(destination); };
    const std::unique_ptr<PartialModelFile> owned = co_await runOffMainThread(std::move(create));
    PartialModelFile* const partial = owned.get();
    token.throwIfCancelled();

    const OwnedReply reply(network->get(modelRequest(url)));
    reply->setReadBufferSize(4 * ReadChunk);
    const ReplyProgress progress(reply.get());
    TransferProgress transfer(expected.size, onProgress);
    bool judged = false;
    while (true) {
        const bool ended = reply->isFinished();
        if (!judged && (ended || reply->bytesAvailable() > 0)) {
            judgeStatus(*reply);
            judged = true;
        }
        if (judged && reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(ReadChunk);
            if (partial->size() + piece.size() > expected.size) {
                auto overflowDigest = [partial, piece] { return partial->digest(piece); };
                const QString actual = co_await runOffMainThread(std::move(overflowDigest));
                throw MacLocalSTTError::checksumMismatch(expectedDigest, actual);
            }
            auto append = [partial, piece] { partial->append(piece); };
            co_await runOffMainThread(std::move(append));
            token.throwIfCancelled();
            transfer.report(partial->size(), *reply);
            continue;
        }
        if (ended) {
            HubTransport::finishedStatus(*reply);
            throwIfBodyCutShort(*reply, partial->size());
            break;
        }
        if (co_await SignalWait(&progress, &ReplyProgress::progressed, token) != SignalWait::End::Emitted)
            throw CancellationError();
    }

    auto seal = [partial] { return partial->digest(); };
    const QString actual = co_await runOffMainThread(std::move(seal));
    token.throwIfCancelled();
    onProgress(HashedProgress);
    if (actual != expectedDigest)
        throw MacLocalSTTError::checksumMismatch(expectedDigest, actual);
    auto install = [partial, destination] { partial->install(destination); };
    co_await runOffMainThread(std::move(install));
}
