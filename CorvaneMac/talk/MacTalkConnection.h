#pragma once

#include "hub/HubClient.h"
#include "talk/MacTalkHub.h"

#include <QPointer>

class MacHubModel;

// The talk pipeline's hub for one pairing: the hub model and the client that was current when the
// connection was made. Its calls run through the hub model's pairing-guarded runner, so nothing is
// sent once the user re-pairs or unpairs.
class MacTalkConnection final : public MacTalkHub {
public:
    MacTalkConnection(MacHubModel& hub, HubClient client);

    Pairing pairing() const override;
    MacHubModel* hub() const { return m_hub; }
    const HubClient& client() const { return m_client; }

    QCoro::Task<std::optional<bool>> setListening(bool on, std::optional<SessionCard> answered,
                                                  CancelToken token) override;

private:
    QPointer<MacHubModel> m_hub;
    HubClient m_client;
};
