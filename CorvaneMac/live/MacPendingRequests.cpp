#include "live/MacPendingRequests.h"

#include "hub/JsonReader.h"

using namespace Qt::StringLiterals;

namespace {

struct ApprovalRequest {
    QString state;
    double expiresAt = 0;

    static ApprovalRequest decode(const QJsonValue& json)
    {
        const JsonReader in(json, "ApprovalRequest");
        return {in.required<QString>("state"), in.required<double>("expires_at")};
    }
};

struct ApprovalsResponse {
    bool enabled = false;
    QList<ApprovalRequest> requests;

    static ApprovalsResponse decode(const QJsonValue& json)
    {
        const JsonReader in(json, "ApprovalsResponse");
        return {in.required<bool>("enabled"), in.required<QList<ApprovalRequest>>("requests")};
    }
};

struct SecretRequest {
    double expiresAt = 0;

    static SecretRequest decode(const QJsonValue& json)
    {
        const JsonReader in(json, "SecretRequest");
        return {in.required<double>("expiresAt")};
    }
};

struct SecretRequestsResponse {
    QList<SecretRequest> pending;

    static SecretRequestsResponse decode(const QJsonValue& json)
    {
        const JsonReader in(json, "SecretRequestsResponse");
        return {in.required<QList<SecretRequest>>("pending")};
    }
};

}  // namespace

QList<double> MacPendingRequests::approvalExpiries(const QByteArray& reply)
{
    const ApprovalsResponse response = ApprovalsResponse::decode(JsonReader::parse(reply, "ApprovalsResponse"));
    QList<double> expiries;
    if (!response.enabled)
        return expiries;
    for (const ApprovalRequest& request : response.requests) {
        if (request.state == "pending"_L1)
            expiries.append(request.expiresAt);
    }
    return expiries;
}

QList<double> MacPendingRequests::secretExpiries(const QByteArray& reply)
{
    const SecretRequestsResponse response =
        SecretRequestsResponse::decode(JsonReader::parse(reply, "SecretRequestsResponse"));
    QList<double> expiries;
    for (const SecretRequest& request : response.pending)
        expiries.append(request.expiresAt);
    return expiries;
}
