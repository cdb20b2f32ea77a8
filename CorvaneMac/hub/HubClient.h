#pragma once

#include "hub/BoundedReader.h"
#include "hub/HubRequestBuilder.h"
#include "hub/Pairing.h"
#include "platform/CancelToken.h"

#include <QByteArray>
#include <QJsonObject>  // complete for the body's default argument at every call
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class HubSession;

// The client of one pairing: a plain value, copied freely and never changed once made; it holds
// no connection. Every hub call is built by makeRequest and leaves through exactly one of the two
// readers, on the client's own session when it has one, else on the shared sessions.
// Calls run on the thread they are made on (the main thread for the shared sessions).
class HubClient final {
public:
    // One chunk of an attachment the hub relays from an agent's workspace (HubClientChunk.h).
    struct Chunk;

    explicit HubClient(Pairing pairing, std::optional<QString> speechLanguage = std::nullopt,
                       std::shared_ptr<HubSession> requestSession = nullptr,
                       std::optional<bool> voicePolicy = std::nullopt);

    const Pairing& pairing() const { return m_pairing; }
    // Carried for the talk calls; no request of the client reads it.
    const std::optional<QString>& speechLanguage() const { return m_speechLanguage; }
    // When present, every request of this client runs on it.
    const std::shared_ptr<HubSession>& requestSession() const { return m_requestSession; }
    // Carried for the talk calls; no request of the client reads it.
    const std::optional<bool>& voicePolicy() const { return m_voicePolicy; }

    // The authorised request for a method, a path under "/v1/" and an optional JSON body.
    // Throws PairingError (httpsRequired) or HubError (badResponse); see HubRequestBuilder::build.
    HubHttpRequest makeRequest(QByteArray method, const QString& path,
                           const std::optional<QJsonObject>& body = std::nullopt) const;

    // The most a reply to send() may hold unless its caller names its own limit: room for any
    // record or sample the hub sends, far below what could exhaust memory.
    static constexpr qint64 SendLimit = 8 * 1024 * 1024;

    // Runs the request and gives the body of a 2xx reply, unchanged. Any other reply throws the
    // HubError the hub's status and error body stand for (a 3xx included: redirects are refused);
    // a transfer that fails throws HubTransportError, a cancelled token CancellationError (the
    // reply is aborted). The reply is read through the bounded reader, of any type: a reply that
    // declares or sends more than limit bytes throws HubError (badResponse); a 401 is not read.
    QCoro::Task<QByteArray> send(HubHttpRequest request, bool isLong, CancelToken token = {},
                                 qint64 limit = SendLimit) const;

    // Runs the request on the sender's session (the 15 s one, or the 45 s one when long) through
    // the bounded reader, accepting the replies `accepts` names, and gives the reply unjudged: the
    // status is the caller's to map. Throws as the bounded reader does.
    QCoro::Task<BoundedReply> fetch(HubHttpRequest request, qint64 limit, bool isLong,
                                    BoundedReader::Accepts accepts, CancelToken token = {}) const;

    // Runs the request as a stream and gives its body and status, refusing (HubError badResponse)
    // replies that are not typed as JSON or are longer than limit bytes; a 401 comes back
    // unread. The status is the caller's to judge. See BoundedReader.
    QCoro::Task<BoundedReply> fetchBounded(HubHttpRequest request, qint64 limit, bool isLong,
                                           CancelToken token = {}) const;

    // A new session with the given idle time-out and a 60 s whole-transfer limit.
    static std::shared_ptr<HubSession> session(std::chrono::milliseconds timeout);
    // The standard session of the sender: 15 s idle.
    static const std::shared_ptr<HubSession>& sharedSession();
    // The session of long requests of both readers: 45 s idle.
    static const std::shared_ptr<HubSession>& sharedLongSession();
    // The session of normal bounded reads: 3 s idle, 5 s whole transfer.
    static const std::shared_ptr<HubSession>& sharedShortSession();

private:
    Pairing m_pairing;
    std::optional<QString> m_speechLanguage;
    std::shared_ptr<HubSession> m_requestSession;
    std::optional<bool> m_voicePolicy;
};
