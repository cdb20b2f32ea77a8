#pragma once

#include "support/TestHub.h"

#include <QJsonArray>
#include <QObject>

#include <functional>

// The demo hub's waiting requests: an approval an agent asks for and a secret it needs, each
// expiring a minute after it is read, so the panel always has some to count. An approval that
// is answered goes, and an "approval" event says so.
class DevHubPending final : public QObject {
    Q_OBJECT

public:
    using Authorised = std::function<bool(const HubRequest&)>;

    static constexpr qint64 ExpiresAfterSeconds = 60;

    DevHubPending(TestHub& hub, Authorised authorised);

private:
    QJsonObject approvals() const;
    QJsonObject secretRequests() const;
    HubReply answer(const HubRequest& request);

    TestHub& m_hub;
    QJsonArray m_approvals;
};
