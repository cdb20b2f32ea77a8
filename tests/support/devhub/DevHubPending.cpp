/*
 * Answers authorised reads of the secret requests with one fixed entry, built anew for each
 * request.
 */
#include "support/devhub/DevHubPending.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

DevHubPending::DevHubPending(TestHub& hub, Authorised authorised)
{
    hub.on("GET", u"/v1/secret-requests"_s).when(authorised).answer([](const HubRequest&) {
        return HubReply::json(secretRequests());
    });
}

QJsonObject DevHubPending::secretRequests()
{
    // Computed per request: read at second 1000, the entry expires at 1060, and a later read moves
    // it on.
    const double expiresAt = double(QDateTime::currentSecsSinceEpoch() + ExpiresAfterSeconds);
    const QJsonObject request{{u"id"_s, u"sr-1"_s}, {u"name"_s, u"GITHUB_TOKEN"_s}, {u"origin"_s, u"laptop"_s},
                              {u"expiresAt"_s, expiresAt}};
    return {{u"pending"_s, QJsonArray{request}}};
}
