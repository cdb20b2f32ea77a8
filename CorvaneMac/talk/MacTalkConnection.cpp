#include "talk/MacTalkConnection.h"

#include "live/MacHubModel.h"

#include <utility>

MacTalkConnection::MacTalkConnection(MacHubModel& hub, HubClient client) : m_hub(&hub), m_client(std::move(client)) {}

Pairing MacTalkConnection::pairing() const
{
    return m_client.pairing();
}
