#include "hub/HubSession.h"

#include <QNetworkAccessManager>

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
