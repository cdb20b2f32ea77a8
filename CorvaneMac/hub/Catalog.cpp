#include "hub/Catalog.h"

#include "hub/CleanedText.h"
#include "hub/JsonReader.h"
#include "hub/MachineInfo.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isRemoteWorkspaceAgent(const CatalogAgent& agent)
{
    return agent.runtime ? *agent.runtime == u"z5" : agent.instance != u"ollama";
}

bool remoteOffersModel(const Z5Remote& remote, const QString& instance, const QString& model)
{
    return remote.models && std::ranges::any_of(*remote.models, [&](const Z5Remote::Model& offered) {
               return offered.instance == instance && offered.id == model;
           });
}

// The agent as far as the remote workspace can start it; none when it cannot at all.
std::optional<CatalogAgent> gatedByRemote(CatalogAgent agent, const std::optional<Z5Remote>& remote)
{
    if (!isRemoteWorkspaceAgent(agent) || !remote)
        return agent;
    if (!remote->features.contains(u"start"_s))
        return std::nullopt;
    if (remote->startVia == u"cli"_s)
        return remote->startRuntimeMode == u"full-access"_s ? std::optional(agent) : std::nullopt;
    agent.models.removeIf([&](const CatalogModel& model) { return !remoteOffersModel(*remote, agent.instance, model.id); });
    return agent.models.isEmpty() ? std::nullopt : std::optional(agent);
}

QList<CatalogAgent> startableAgents(const QList<CatalogAgent>& agents, const std::optional<Z5Remote>& remote)
{
    QList<CatalogAgent> kept;
    for (const CatalogAgent& agent : agents) {
        if (agent.models.isEmpty())
            continue;
        if (auto gated = gatedByRemote(agent, remote))
            kept.append(std::move(*gated));
    }
    return kept;
}

} // namespace

CatalogProject CatalogProject::decode(const QJsonValue& json)
{
    const JsonReader in(json, "CatalogProject");
    return {in.required<QString>("id"), in.required<QString>("name"), in.optional<QString>("hint")};
}

CatalogModel CatalogModel::decode(const QJsonValue& json)
{
    const JsonReader in(json, "CatalogModel");
    const QString id = in.required<QString>("id");
    const std::optional<QString> name = in.tried<QString>("name");
    return {id, cleanedAndCut(name ? *name : prettyModelName(id)), in.tried<QString>("execution"),
            in.tried<bool>("recent")};
}

CatalogAgent CatalogAgent::decode(const QJsonValue& json)
{
    const JsonReader in(json, "CatalogAgent");
    const std::optional<QString> runtime = in.tried<QString>("runtime");
    const QString instance = in.required<QString>("instance");
    return {runtime, instance, cleanedAndCut(in.tried<QString>("name", instance)),
            in.tried<QList<CatalogModel>>("models", {})};
}

bool CatalogAgent::isLocal() const
{
    return runtime ? *runtime == u"local" : instance == u"ollama";
}

QList<CatalogModel> CatalogAgent::modelsRecentFirst() const
{
    QList<CatalogModel> ordered = models;
    std::stable_partition(ordered.begin(), ordered.end(), [](const CatalogModel& model) { return model.recent == true; });
    return ordered;
}

DiscoveredAgent::Plan DiscoveredAgent::Plan::decode(const QJsonValue& json)
{
    const JsonReader in(json, "DiscoveredAgent.Plan");
    return {in.required<QStringList>("changes"), in.required<QString>("revision")};
}

DiscoveredAgent DiscoveredAgent::decode(const QJsonValue& json)
{
    const JsonReader in(json, "DiscoveredAgent");
    return {in.required<QString>("id"), in.required<QString>("name"), in.required<QString>("state"),
            in.optional<QString>("detail"), in.optional<Plan>("setup")};
}

Catalog Catalog::decode(const QJsonValue& json)
{
    const JsonReader in(json, "Catalog");
    Catalog catalog;
    catalog.origin = in.tried<QString>("origin");
    catalog.name = in.tried<QString>("name");
    catalog.discoveredAgents = in.tried<QList<DiscoveredAgent>>("found");
    catalog.rev = in.tried<QString>("rev");
    catalog.z5Remote = in.tried<Z5Remote>("z5Remote");
    catalog.wakeNameEnabled = in.tried<bool>("wake_word");
    if (in.contains("auto_send_voice"))
        catalog.autoSendVoice = in.tried<bool>("auto_send_voice", false);
    catalog.projects = in.tried<QList<CatalogProject>>("projects", {});
    catalog.agents = startableAgents(in.tried<QList<CatalogAgent>>("agents", {}), catalog.z5Remote);
    return catalog;
}
