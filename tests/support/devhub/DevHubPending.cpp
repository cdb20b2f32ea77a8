#include "support/devhub/DevHubPending.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

qint64 aMinuteAhead()
{
    return QDateTime::currentSecsSinceEpoch() + DevHubPending::ExpiresAfterSeconds;
}

}  // namespace

DevHubPending::DevHubPending(TestHub& hub, Authorised authorised)
    : m_hub(hub)
{
    m_approvals.append(QJsonObject{{u"id"_s, u"ap-1"_s},
                                   {u"agent"_s, u"claude"_s},
                                   {u"origin"_s, u"laptop"_s},
                                   {u"session"_s, u"s-1"_s},
                                   {u"thread"_s, u"t1"_s},
                                   {u"project"_s, u"corvane"_s},
                                   {u"tool"_s, u"Bash"_s},
                                   {u"input_text"_s, u"rm -rf build && cmake --preset dev"_s},
                                   {u"digest"_s, u"d41d8cd98f00b204"_s},
                                   {u"state"_s, u"pending"_s}});
    hub.on("GET", u"/v1/approvals"_s).when(authorised).answer([this](const HubRequest&) {
        return HubReply::json(approvals());
    });
    hub.on("GET", u"/v1/secret-requests"_s).when(authorised).answer([this](const HubRequest&) {
        return HubReply::json(secretRequests());
    });
    hub.onPrefix("POST", u"/v1/approvals/"_s).when(authorised).answer([this](const HubRequest& r) { return answer(r); });
}

QJsonObject DevHubPending::approvals() const
{
    QJsonArray requests;
    for (const QJsonValue& approval : m_approvals) {
        QJsonObject request = approval.toObject();
        request.insert(u"expires_at"_s, aMinuteAhead());
        requests.append(request);
    }
    return {{u"enabled"_s, true}, {u"desktop_approve"_s, true}, {u"requests"_s, requests}};
}

QJsonObject DevHubPending::secretRequests() const
{
    const QJsonObject request{{u"id"_s, u"sr-1"_s}, {u"name"_s, u"GITHUB_TOKEN"_s}, {u"origin"_s, u"laptop"_s},
                              {u"expiresAt"_s, double(aMinuteAhead())}};
    return {{u"pending"_s, QJsonArray{request}}};
}

HubReply DevHubPending::answer(const HubRequest& request)
{
    const QString id = request.path.section(u'/', 3, 3);
    for (qsizetype at = 0; at < m_approvals.size(); ++at) {
        if (m_approvals[at][u"id"_s].toString() != id || !request.path.endsWith(u"/answer"_s))
            continue;
        m_approvals.removeAt(at);
        m_hub.pushEvent("event: approval\ndata: " + QJsonDocument(QJsonObject{{u"id"_s, id}}).toJson(QJsonDocument::Compact) + "\n\n");
        return HubReply::json(QJsonObject{{u"ok"_s, true}});
    }
    return HubReply::error(404, u"unknown_approval"_s, u"no such approval"_s);
}
