#pragma once

#include "hub/HubClient.h"
#include "hub/ThreadRef.h"
#include "platform/CancelToken.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

// The hub calls of an open thread's inbox actions and of answering a tool approval. Each is an
// ordinary POST with a JSON body, sent once: any 2xx reply is success and its body is not looked
// at; a refusal throws the HubError of its status, and builder, reader and transport failures
// pass through unchanged. "confirmed" is sent as true or left out, never false.
class HubThreadActionCalls final {
public:
    // "/v1/inbox/<action>" with {"origin", "thread"} and the extra fields, an extra field winning
    // over either of the two. Only "pin", "settle" and "snooze" go into the path; any other action
    // throws HubError (badResponse) and nothing is sent.
    static QCoro::Task<> inboxAction(HubClient client, ThreadRef thread, QString action, QJsonObject extras,
                                     CancelToken token = {});
    // "/v1/inbox/pin".
    static QCoro::Task<> pin(HubClient client, ThreadRef thread, bool pinned, bool confirmed, CancelToken token = {});
    // "/v1/inbox/settle".
    static QCoro::Task<> settle(HubClient client, ThreadRef thread, bool confirmed, CancelToken token = {});
    // "/v1/inbox/snooze", `until` in seconds since 1970 with its fraction.
    static QCoro::Task<> snooze(HubClient client, ThreadRef thread, QDateTime until, bool confirmed,
                                CancelToken token = {});
    // "/v1/approvals/<id>/answer": approving is confirmed by the choice itself. An id that is not
    // exactly 32 of 0-9 and a-f throws HubError (badResponse) and nothing is sent.
    static QCoro::Task<> answerApproval(HubClient client, QString id, bool approve, CancelToken token = {});
};
