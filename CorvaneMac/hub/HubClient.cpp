#include "hub/HubClient.h"

#include "hub/HubError.h"
#include "hub/HubSession.h"

#include <QJsonObject>

using namespace std::chrono_literals;

namespace {

QCoro::Task<QByteArray> judged(QCoro::Task<BoundedReply> read)
{
    const BoundedReply reply = co_await std::move(read);
    if (const std::optional<HubError> error = hubErrorForReply(reply.status, reply.body))
        throw *error;
    QByteArray body = reply.body;  // a task's promise moves from what it returns
    co_return body;
}

}  // namespace

HubClient::HubClient(Pairing pairing, std::optional<QString> speechLanguage,
                     std::shared_ptr<HubSession> requestSession, std::optional<bool> voicePolicy)
    : m_pairing(std::move(pairing))
    , m_speechLanguage(std::move(speechLanguage))
    , m_requestSession(std::move(requestSession))
    , m_voicePolicy(voicePolicy)
{
}

HubHttpRequest HubClient::makeRequest(QByteArray method, const QString& path,
                                  const std::optional<QJsonObject>& body) const
{
    return HubRequestBuilder::build(m_pairing, std::move(method), path, body);
}

QCoro::Task<QByteArray> HubClient::send(HubHttpRequest request, bool isLong, CancelToken token, qint64 limit) const
{
    return judged(fetch(std::move(request), limit, isLong, BoundedReader::Accepts::anyType, std::move(token)));
}

QCoro::Task<BoundedReply> HubClient::fetch(HubHttpRequest request, qint64 limit, bool isLong,
                                           BoundedReader::Accepts accepts, CancelToken token) const
{
    std::shared_ptr<HubSession> session =
        m_requestSession ? m_requestSession : isLong ? sharedLongSession() : sharedSession();
    return BoundedReader::read(std::move(session), std::move(request), limit, std::move(token), accepts);
}

QCoro::Task<BoundedReply> HubClient::fetchBounded(HubHttpRequest request, qint64 limit, bool isLong,
                                                  CancelToken token) const
{
    std::shared_ptr<HubSession> session =
        m_requestSession ? m_requestSession : isLong ? sharedLongSession() : sharedShortSession();
    return BoundedReader::read(std::move(session), std::move(request), limit, std::move(token));
}

std::shared_ptr<HubSession> HubClient::session(std::chrono::milliseconds timeout)
{
    return std::make_shared<HubSession>(timeout, 60s);
}

const std::shared_ptr<HubSession>& HubClient::sharedSession()
{
    static std::shared_ptr<HubSession> session;
    return HubSession::sharedUntilQuit(session, 15s, 60s);
}

const std::shared_ptr<HubSession>& HubClient::sharedLongSession()
{
    static std::shared_ptr<HubSession> session;
    return HubSession::sharedUntilQuit(session, 45s, 60s);
}

const std::shared_ptr<HubSession>& HubClient::sharedShortSession()
{
    static std::shared_ptr<HubSession> session;
    return HubSession::sharedUntilQuit(session, 3s, 5s);
}
