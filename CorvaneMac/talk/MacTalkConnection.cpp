#include "talk/MacTalkConnection.h"

#include "hub/HubControlCalls.h"
#include "live/MacHubModel.h"

#include <utility>

namespace {

// Runs the call through the hub model's guard. A free coroutine, so it refers to nothing of the
// connection that started it.
QCoro::Task<std::optional<bool>> guardedListening(QPointer<MacHubModel> hub, HubClient client, bool on,
                                                  std::optional<SessionCard> answered, CancelToken token)
{
    if (!hub)
        throw CancellationError();
    const PairedOperation<void> operation = [on, answered](HubClient guardedClient, CancelToken guardedToken) {
        return HubControlCalls::setListening(std::move(guardedClient), on, answered, std::move(guardedToken));
    };
    co_await hub->withPairedClient<void>(std::move(client), false, std::move(token), operation);
    co_return std::nullopt;
}

}  // namespace

MacTalkConnection::MacTalkConnection(MacHubModel& hub, HubClient client) : m_hub(&hub), m_client(std::move(client)) {}

Pairing MacTalkConnection::pairing() const
{
    return m_client.pairing();
}

QCoro::Task<std::optional<bool>> MacTalkConnection::setListening(bool on, std::optional<SessionCard> answered,
                                                                 CancelToken token)
{
    return guardedListening(m_hub, m_client, on, std::move(answered), std::move(token));
}
