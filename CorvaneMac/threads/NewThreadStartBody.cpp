/*
 * Builds the JSON body that asks for a new thread. The common entries are laid down first; for an
 * agent that starts through Z5, a launch made from the same values then supplies the workspace,
 * options and runtime mode. The confirmation flag is added last.
 */
#include "threads/NewThreadStartBody.h"

#include "hub/DisplayText.h"
#include "hub/Z5Launch.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

bool startsThroughZ5(const CatalogAgent& agent, const Catalog& catalog)
{
    // A stated runtime decides by itself; without one, an agent that is not local counts as a Z5
    // agent. The catalog must also have a z5Remote entry whose startVia is not "cli".
    const bool z5Agent = agent.runtime ? *agent.runtime == "z5"_L1 : !agent.isLocal();
    return z5Agent && catalog.z5Remote && catalog.z5Remote->startVia != u"cli"_s;
}

// The launch's own workspace, options and runtime mode replace the body's; a key the launch body
// lacks is removed.
void takeLaunchEntries(QJsonObject& body, const QJsonObject& launchBody)
{
    for (const QString& key : {u"workspace"_s, u"options"_s, u"runtimeMode"_s}) {
        if (launchBody.contains(key))
            body.insert(key, launchBody.value(key));
        else
            body.remove(key);
    }
}

}  // namespace

QJsonObject newThreadStartBody(const QString& origin, const QString& project, const CatalogAgent& agent,
                               const QString& model, const QString& message, const Catalog& catalog, bool confirmed)
{
    QJsonObject body{{u"origin"_s, origin},
                     {u"project"_s, project},
                     {u"instance"_s, agent.instance},
                     {u"model"_s, model},
                     {u"message"_s, sanitizedDisplayLines(message)}};
    if (catalog.rev)
        body.insert(u"catalogRev"_s, *catalog.rev);
    if (startsThroughZ5(agent, catalog)) {
        // Only three entries are taken from this launch, so the uncleaned message passed here does
        // not replace the cleaned one already in the body.
        const Z5Launch launch{QUuid::createUuid(), origin, project, agent.instance, model, message, catalog.rev,
                              Z5StartSelection(), false, false, false};
        takeLaunchEntries(body, launch.requestBody(false));
    }
    if (confirmed)
        body.insert(u"confirmed"_s, true);
    return body;
}
