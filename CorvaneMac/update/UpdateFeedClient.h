#pragma once

#include "platform/CancelToken.h"
#include "update/UpdateFetchSession.h"
#include "update/UpdateOrigin.h"

#include <QByteArray>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

// Fetches the update feed's body: anonymous, status 200 only, at most 65,536 bytes, at most three
// redirects and only to the download host (or, from a loopback feed, to a loopback address), no
// answer to any request for credentials. Every failure is one UpdateFeedError. One client serves
// one fetch.
class UpdateFeedClient final {
public:
    struct Settings {
        UpdateOrigin origin = UpdateOrigin::current();
        std::optional<QSslConfiguration> tls;
        std::chrono::milliseconds idleTimeout{15'000};
        std::chrono::milliseconds resourceTimeout{30'000};
    };

    // A client of this build's origin.
    UpdateFeedClient();
    explicit UpdateFeedClient(Settings settings);

    // The body of a 200 reply. Throws UpdateFeedError and nothing else; a cancelled token ends it
    // as `offline`.
    QCoro::Task<QByteArray> fetch(QUrl feed, CancelToken token = {});

    // Redirects this client has seen.
    int redirects() const { return *m_redirects; }

private:
    Settings m_settings;
    std::shared_ptr<int> m_redirects = std::make_shared<int>(0);
};

// The redirect rule: the first three redirects of a fetch may be followed; the address must have
// a scheme and host; from a loopback address only to a loopback address, otherwise only to the
// download host.
bool isAllowedFeedRedirect(const std::optional<QUrl>& from, const std::optional<QUrl>& to, int count,
                           const UpdateOrigin& origin = UpdateOrigin::current());
