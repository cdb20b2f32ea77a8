#pragma once

#include "hub/Catalog.h"

#include <QJsonObject>
#include <QString>

// The body of a thread start as the new-thread form builds it: origin, project, agent instance,
// model and the message (cleaned line by line, not trimmed); the catalog's revision when it has
// one; the workspace and options of a Z5 launch when the agent starts through Z5 on a machine
// whose remote does not start through the command line; "confirmed": true only when confirmed.
QJsonObject newThreadStartBody(const QString& origin, const QString& project, const CatalogAgent& agent,
                               const QString& model, const QString& message, const Catalog& catalog, bool confirmed);
