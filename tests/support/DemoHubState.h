#pragma once

#include <QJsonArray>
#include <QJsonObject>

// The hub state of the demo hub: speaker "mac", English, no devices; `muted` as asked.
QJsonObject demoHubState(bool muted = false);

// The demo hub's two sessions on the machine "laptop", both online and reachable for talk.
QJsonArray demoSessionCards();
