#include "platform/SecretServiceKeychain.h"

#include "platform/CancelToken.h"
#include "platform/SignalWait.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

int statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::AccessDeniedByUser:
        return KeychainError::userCanceled;
    case QKeychain::AccessDenied:
        return KeychainError::authorizationFailed;
    case QKeychain::NoBackendAvailable:
        return KeychainError::notAvailable;
    default:
        return KeychainError::internalComponent;
    }
}

template <typename Job>
std::unique_ptr<Job> makeJob(const KeychainItem& item)
{
    auto job = std::make_unique<Job>(item.service);
    job->setKey(item.account);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);  // never a plain file in place of the keychain
    return job;
}

// Starts the job and waits for its report: true when it succeeded, false when the item does not
// exist; throws KeychainError for every other outcome. The caller keeps the job until it returns.
QCoro::Task<bool> run(QKeychain::Job* job)
{
    SignalWait report(job, &QKeychain::Job::finished, CancelToken());
    job->start();
    co_await std::move(report);  // nothing cancels it, and the job lives until it reports
    switch (job->error()) {
    case QKeychain::NoError:
        co_return true;
    case QKeychain::EntryNotFound:
        co_return false;
    default:
        throw KeychainError(statusOf(job->error()));
    }
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> SecretServiceKeychain::read(KeychainItem item)
{
    const auto job = makeJob<QKeychain::ReadPasswordJob>(item);
    if (!co_await run(job.get()))
        co_return std::nullopt;
    co_return job->binaryData();
}

QCoro::Task<bool> SecretServiceKeychain::contains(KeychainItem item)
{
    // The service can tell existence without the secret, but the keychain library offers only
    // reading; the secret is dropped at once.
    const auto job = makeJob<QKeychain::ReadPasswordJob>(item);
    co_return co_await run(job.get());
}

QCoro::Task<> SecretServiceKeychain::write(KeychainItem item, QByteArray secret)
{
    const auto job = makeJob<QKeychain::WritePasswordJob>(item);
    job->setBinaryData(secret);
    if (!co_await run(job.get()))
        throw KeychainError(KeychainError::internalComponent);
}

QCoro::Task<> SecretServiceKeychain::remove(KeychainItem item)
{
    const auto job = makeJob<QKeychain::DeletePasswordJob>(item);
    co_await run(job.get());
}
