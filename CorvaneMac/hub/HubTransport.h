#pragma once

#include <memory>
#include <optional>

class HubSession;
class QNetworkReply;
class QNetworkRequest;
struct HubHttpRequest;

// Deletes a hub reply, aborting it first while it runs, so a reply left behind by a refused,
// failed or cancelled read closes its connection at once.
struct OwnedReplyDeleter {
    void operator()(QNetworkReply* reply) const;
};
using OwnedReply = std::unique_ptr<QNetworkReply, OwnedReplyDeleter>;

// The one way requests leave for the hub. Redirects are never followed (a 3xx comes back as the
// reply), so a request never leaves the address the pairing names; nothing is read from or kept
// in a cache, no cookie is sent or kept, and no credential is ever offered.
class HubTransport final {
public:
    // What every hub request carries, the event stream's included.
    static void prepare(QNetworkRequest& request);

    // Sends the request on the session: prepared, with the shorter of the request's and the
    // session's idle time-outs, and aborted when the session's whole-transfer limit passes. Only
    // a read (GET, HEAD) may reach the hub twice: Qt sends a request again by itself when its
    // connection closes before the first reply byte, and any other request then fails instead,
    // as a lost connection (it may have arrived).
    static OwnedReply start(HubSession& session, const HubHttpRequest& request);

    // The HTTP status of a reply that has its headers, whatever Qt's error says about an error
    // status; none while the headers have not arrived.
    static std::optional<int> headerStatus(const QNetworkReply& reply);

    // The HTTP status of a finished reply. Throws HubTransportError when it broke off (also after
    // its status arrived) and HubError (badResponse) when it ended without being an HTTP reply.
    static int finishedStatus(const QNetworkReply& reply);
};
