#pragma once

#include <chrono>
#include <memory>

class QNetworkAccessManager;

// One HTTP session profile for hub requests: a network manager of its own that keeps no cache and
// no cookies and never answers an authentication request, with an idle time-out (the longest
// silence a transfer may have) and a limit on the whole transfer. A session serves the thread it
// was made on.
class HubSession final {
public:
    HubSession(std::chrono::milliseconds idleTimeout, std::chrono::milliseconds transferLimit);
    ~HubSession();
    HubSession(const HubSession&) = delete;
    HubSession& operator=(const HubSession&) = delete;

    // The session kept in `slot`, made there on first use, that the main thread shares until the
    // application object goes. It ends with it: a network manager left alive keeps its transfer
    // thread running while the process exits, and that thread crashes if a kept-alive connection
    // closes just then.
    static const std::shared_ptr<HubSession>& sharedUntilQuit(std::shared_ptr<HubSession>& slot,
                                                              std::chrono::milliseconds idleTimeout,
                                                              std::chrono::milliseconds transferLimit);

    QNetworkAccessManager& manager() const { return *m_manager; }
    std::chrono::milliseconds idleTimeout() const { return m_idleTimeout; }
    std::chrono::milliseconds transferLimit() const { return m_transferLimit; }

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::chrono::milliseconds m_idleTimeout;
    std::chrono::milliseconds m_transferLimit;
};
