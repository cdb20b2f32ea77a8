#include "hub/HubSession.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

#include <vector>

namespace {

std::vector<std::shared_ptr<HubSession>*>& sharedSlots()
{
    static std::vector<std::shared_ptr<HubSession>*> slots;
    return slots;
}

void endSharedSessions()
{
    for (std::shared_ptr<HubSession>* slot : sharedSlots())
        slot->reset();
    sharedSlots().clear();  // a later application object registers them again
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

const std::shared_ptr<HubSession>& HubSession::sharedUntilQuit(std::shared_ptr<HubSession>& slot,
                                                               std::chrono::milliseconds idleTimeout,
                                                               std::chrono::milliseconds transferLimit)
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    if (slot)
        return slot;
    if (sharedSlots().empty())
        qAddPostRoutine(endSharedSessions);
    sharedSlots().push_back(&slot);
    slot = std::make_shared<HubSession>(idleTimeout, transferLimit);
    return slot;
}
