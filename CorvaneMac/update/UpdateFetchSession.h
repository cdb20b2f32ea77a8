#pragma once

#include "platform/CancelToken.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSslConfiguration>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

// One anonymous GET from the maker's download host, bounded in time and size, for the feed and
// for update archives. Each fetch has a network manager of its own that keeps no cache and no
// cookie, answers no request for credentials and sends nothing that tells about the user: the
// headers are Accept, "User-Agent: Corvane", "Accept-Language: *" and "Accept-Encoding: identity"
// (so the bytes counted are the bytes sent). Every redirect is judged by the caller's rule before it
// is followed; a refused one ends the fetch.
class UpdateFetchSession final {
public:
    // Judges a redirect: the address the fetch started with, the new address (none when the
    // server gave none that reads) and how many redirects this fetch has seen, this one included.
    using RedirectRule = std::function<bool(const std::optional<QUrl>& from, const std::optional<QUrl>& to, int count)>;

    struct Options {
        QByteArray accept = "*/*";
        // The longest silence of a transfer, and the longest the whole fetch may take.
        std::chrono::milliseconds idleTimeout{15'000};
        std::chrono::milliseconds resourceTimeout{30'000};
        // Most bytes the body may have, declared or received.
        qint64 largestBody = 0;
        // None: every redirect is refused.
        RedirectRule allowRedirect;
        // The TLS settings; tests trust their own certificate here.
        std::optional<QSslConfiguration> tls;
        // Takes the body's bytes as they arrive instead of returning them.
        std::function<void(QByteArrayView)> onBody;
        // Awaited before more of the body is read, so a taker that falls behind holds the transfer
        // back (the reply's buffer fills, then the connection's) instead of piling the body up.
        std::function<QCoro::Task<>()> bodyRoom;
    };

    // Why a fetch ended without a 200 body, in the order the fetch decides.
    class Failure final : public std::exception {
    public:
        enum class Kind {
            notHttp,           // the reply was not an HTTP reply
            redirectRefused,   // the rule refused a redirect
            challengeRefused,  // the server or a proxy asked for credentials
            status,            // an HTTP status other than 200
            tooLarge,          // more bytes than allowed, declared or received
            transport,         // no connection, time-out, TLS failure or a broken transfer
        };

        explicit Failure(Kind kind, int status = 0) : m_kind(kind), m_status(status) {}
        Kind kind() const { return m_kind; }
        // The reply's status, for `status`.
        int status() const { return m_status; }
        const char* what() const noexcept override { return "update fetch failed"; }

    private:
        Kind m_kind;
        int m_status;
    };

    // The whole body of a 200 reply (empty when `onBody` took it). Throws Failure, or
    // CancellationError once the token is cancelled (the transfer is aborted).
    static QCoro::Task<QByteArray> get(QUrl url, Options options, CancelToken token);
};
