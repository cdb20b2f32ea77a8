#pragma once

#include <QJsonObject>

// The hub state of the demo hub: speaker "mac", English, no devices; `muted` as asked.
QJsonObject demoHubState(bool muted = false);
