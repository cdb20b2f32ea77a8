#pragma once

#include "support/TestHub.h"

#include <QObject>

#include <functional>

// The demo hub's waiting secret request: a secret an agent needs, expiring a minute after it is
// read, so the panel always has one to count. (The waiting approval is the threads demo's.)
class DevHubPending final : public QObject {
    Q_OBJECT

public:
    using Authorised = std::function<bool(const HubRequest&)>;

    static constexpr qint64 ExpiresAfterSeconds = 60;

    DevHubPending(TestHub& hub, Authorised authorised);

private:
    static QJsonObject secretRequests();
};
