#include "hub/HubVoiceReads.h"

#include "hub/CleanedText.h"
#include "hub/HubError.h"
#include "hub/HubSession.h"
#include "hub/JsonReader.h"
#include "hub/MacControlRefusal.h"
#include "hub/detail/MachineOrigin.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype AgentKeyBytes = 128;

// An agent of the machine catalog: its key and, when given, its name.
struct NamedAgent {
    QString key;
    std::optional<QString> name;

    static NamedAgent decodeInstance(const QJsonValue& json)
    {
        const JsonReader in(json, "MacAgentCatalog.Agent");
        return {in.required<QString>("instance"), in.optional<QString>("name")};
    }
    static NamedAgent decodeFound(const QJsonValue& json)
    {
        const JsonReader in(json, "MacAgentCatalog.Found");
        return {in.required<QString>("id"), in.optional<QString>("name")};
    }
};

struct InstanceAgent : NamedAgent {
    static InstanceAgent decode(const QJsonValue& json) { return {NamedAgent::decodeInstance(json)}; }
};

struct FoundAgent : NamedAgent {
    static FoundAgent decode(const QJsonValue& json) { return {NamedAgent::decodeFound(json)}; }
};

// The machine catalog reduced to what names agents.
struct MacAgentCatalog {
    std::optional<QString> origin;
    QList<InstanceAgent> agents;
    QList<InstanceAgent> remoteModels;
    QList<FoundAgent> found;

    static MacAgentCatalog decode(const QJsonValue& json)
    {
        const JsonReader in(json, "MacAgentCatalog");
        MacAgentCatalog catalog;
        catalog.origin = in.optional<QString>("origin");
        catalog.agents = in.optional<QList<InstanceAgent>>("agents").value_or(QList<InstanceAgent>());
        if (const auto remote = in.optional<QJsonObject>("z5Remote")) {
            const JsonReader inRemote(*remote, "MacAgentCatalog.Remote");
            catalog.remoteModels = inRemote.optional<QList<InstanceAgent>>("models").value_or(QList<InstanceAgent>());
        }
        catalog.found = in.optional<QList<FoundAgent>>("found").value_or(QList<FoundAgent>());
        return catalog;
    }
};

template<typename Agent>
void nameAll(QMap<QString, QString>& names, const QList<Agent>& agents)
{
    for (const Agent& agent : agents)
        names.insert(agent.key, agent.name.value_or(agent.key));
}

bool isUsableKey(const QString& key)
{
    return !key.isEmpty() && key.toUtf8().size() <= AgentKeyBytes && cleanedAndCut(key) == key;
}

QCoro::Task<QByteArray> sampleOf(HubClient client, HubHttpRequest request, CancelToken token)
{
    const std::shared_ptr<HubSession> session =
        client.requestSession() ? client.requestSession() : HubClient::sharedSession();
    const BoundedReply reply = co_await BoundedReader::read(session, std::move(request), HubVoiceReads::SampleLimit,
                                                            std::move(token), BoundedReader::Accepts::m4aSample);
    if (reply.status == 401)
        throw HubError::unauthorized();
    if (reply.status == 503)
        throw MacVoiceRequestError(503, u"voice_unavailable"_s);
    if (reply.status != 200)
        throw HubError::badResponse();
    QByteArray sample = reply.body;  // a task's promise moves from what it returns
    co_return sample;
}

QCoro::Task<QMap<QString, QString>> namesOf(HubClient client, HubHttpRequest request, QString origin,
                                            CancelToken token)
{
    const QByteArray body = co_await client.send(std::move(request), false, std::move(token),
                                                 HubVoiceReads::AgentNamesLimit);
    co_return HubVoiceReads::agentNamesFrom(body, origin);
}

}  // namespace

QCoro::Task<QMap<QString, QString>> HubVoiceReads::agentNames(HubClient client, QString origin, CancelToken token)
{
    if (!isPathSafeOrigin(origin))
        throw HubError::badResponse();
    HubHttpRequest request = client.makeRequest("GET", u"/v1/machines/"_s + origin + u"/catalog"_s);
    co_return co_await namesOf(std::move(client), std::move(request), std::move(origin), std::move(token));
}

QMap<QString, QString> HubVoiceReads::agentNamesFrom(const QByteArray& body, const QString& origin)
{
    const auto catalog = JsonReader::decodeBody<MacAgentCatalog>(body, "MacAgentCatalog");
    if (catalog.origin && *catalog.origin != origin)
        throw HubError::badResponse();
    QMap<QString, QString> names;
    nameAll(names, catalog.agents);
    nameAll(names, catalog.remoteModels);
    nameAll(names, catalog.found);
    names.removeIf([](const auto& entry) { return !isUsableKey(entry.key()); });
    return names;
}

QCoro::Task<QByteArray> HubVoiceReads::voicePreview(HubClient client, MacVoiceCatalog::Voice voice, CancelToken token)
{
    const std::optional<QString> path = voice.previewPath();
    if (!path)
        throw HubError::badResponse();
    HubHttpRequest request = client.makeRequest("GET", *path);
    co_return co_await sampleOf(std::move(client), std::move(request), std::move(token));
}
