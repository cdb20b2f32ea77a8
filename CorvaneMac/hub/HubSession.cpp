#include "hub/HubSession.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

using namespace std::chrono_literals;

namespace {

// Kept for the whole run on purpose: the manager must not be torn down after the application.
HubSession& sharedProfile(std::chrono::milliseconds idleTimeout, std::chrono::milliseconds transferLimit)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    return *new HubSession(idleTimeout, transferLimit);
}

}  // namespace

HubSession::HubSession(std::chrono::milliseconds idleTimeout, std::chrono::milliseconds transferLimit)
    : m_manager(std::make_unique<QNetworkAccessManager>())
    , m_idleTimeout(idleTimeout)
    , m_transferLimit(transferLimit)
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setTransferTimeout(static_cast<int>(idleTimeout.count()));
    m_manager->setAutoDeleteReplies(false);
}

HubSession::~HubSession() = default;

HubSession& HubSession::shared()
{
    static HubSession& session = sharedProfile(15s, 60s);
    return session;
}

HubSession& HubSession::sharedLong()
{
    static HubSession& session = sharedProfile(45s, 60s);
    return session;
}

HubSession& HubSession::sharedShort()
{
    static HubSession& session = sharedProfile(3s, 5s);
    return session;
}
