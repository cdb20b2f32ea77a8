#include "hub/HubThreadActionCalls.h"

#include "hub/HexHelpers.h"
#include "hub/HubError.h"
#include "hub/JsonWriter.h"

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

QJsonObject confirmedIf(JsonWriter body, bool confirmed)
{
    if (confirmed)
        body.put("confirmed", true);
    return body.object();
}

bool isInboxAction(const QString& action)
{
    return action == "pin"_L1 || action == "settle"_L1 || action == "snooze"_L1;
}

// Exactly 32 bytes, each a digit or one of a to f.
bool isApprovalID(const QString& id)
{
    return id.size() == 32 && !containsNonLowercaseHex(id);
}

}  // namespace

QCoro::Task<> HubThreadActionCalls::inboxAction(HubClient client, ThreadRef thread, QString action,
                                                QJsonObject extras, CancelToken token)
{
    if (!isInboxAction(action))
        throw HubError::badResponse();
    JsonWriter body;
    body.put("origin", thread.origin).put("thread", thread.thread);
    QJsonObject merged = body.object();
    for (auto extra = extras.constBegin(); extra != extras.constEnd(); ++extra)
        merged.insert(extra.key(), extra.value());
    co_await post(std::move(client), u"/v1/inbox/"_s + action, std::move(merged), std::move(token));
}

QCoro::Task<> HubThreadActionCalls::pin(HubClient client, ThreadRef thread, bool pinned, bool confirmed,
                                        CancelToken token)
{
    JsonWriter extras;
    extras.put("pinned", pinned);
    co_await inboxAction(std::move(client), std::move(thread), u"pin"_s, confirmedIf(std::move(extras), confirmed),
                         std::move(token));
}

QCoro::Task<> HubThreadActionCalls::settle(HubClient client, ThreadRef thread, bool confirmed, CancelToken token)
{
    co_await inboxAction(std::move(client), std::move(thread), u"settle"_s, confirmedIf({}, confirmed),
                         std::move(token));
}

QCoro::Task<> HubThreadActionCalls::snooze(HubClient client, ThreadRef thread, QDateTime until, bool confirmed,
                                           CancelToken token)
{
    JsonWriter extras;
    extras.put("until", double(until.toMSecsSinceEpoch()) / 1000.0);
    co_await inboxAction(std::move(client), std::move(thread), u"snooze"_s, confirmedIf(std::move(extras), confirmed),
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
