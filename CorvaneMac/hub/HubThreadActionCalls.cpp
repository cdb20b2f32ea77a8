#include "hub/HubThreadActionCalls.h"

#include "hub/HubError.h"
#include "hub/JsonWriter.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// An inbox action's or an approval answer's reply says nothing that is read; a body past this
// is no reply of theirs.
constexpr qint64 ActionReplyLimit = 65'536;

QCoro::Task<> post(HubClient client, QString path, QJsonObject body, CancelToken token)
{
    HubHttpRequest request = client.makeRequest("POST", path, body);
    co_await client.send(std::move(request), false, std::move(token), ActionReplyLimit);
}

JsonWriter inboxBody(const ThreadRef& thread)
{
    JsonWriter body;
    body.put("origin", thread.origin).put("thread", thread.thread);
    return body;
}

QJsonObject confirmedIf(JsonWriter body, bool confirmed)
{
    if (confirmed)
        body.put("confirmed", true);
    return body.object();
}

bool isApprovalID(const QString& id)
{
    static const QRegularExpression pattern(u"^[0-9a-f]{32}$"_s);
    return pattern.match(id).hasMatch();
}

}  // namespace

QCoro::Task<> HubThreadActionCalls::pin(HubClient client, ThreadRef thread, bool pinned, bool confirmed,
                                        CancelToken token)
{
    JsonWriter body = inboxBody(thread);
    body.put("pinned", pinned);
    co_await post(std::move(client), u"/v1/inbox/pin"_s, confirmedIf(std::move(body), confirmed), std::move(token));
}

QCoro::Task<> HubThreadActionCalls::settle(HubClient client, ThreadRef thread, bool confirmed, CancelToken token)
{
    co_await post(std::move(client), u"/v1/inbox/settle"_s, confirmedIf(inboxBody(thread), confirmed),
                  std::move(token));
}

QCoro::Task<> HubThreadActionCalls::snooze(HubClient client, ThreadRef thread, QDateTime until, bool confirmed,
                                           CancelToken token)
{
    JsonWriter body = inboxBody(thread);
    body.put("until", double(until.toMSecsSinceEpoch()) / 1000.0);
    co_await post(std::move(client), u"/v1/inbox/snooze"_s, confirmedIf(std::move(body), confirmed),
                  std::move(token));
}

QCoro::Task<> HubThreadActionCalls::answerApproval(HubClient client, QString id, bool approve, CancelToken token)
{
    if (!isApprovalID(id))
        throw HubError::badResponse();
    JsonWriter body;
    body.put("decision", approve ? u"approve"_s : u"deny"_s);
    co_await post(std::move(client), u"/v1/approvals/"_s + id + u"/answer"_s, confirmedIf(std::move(body), approve),
                  std::move(token));
}
