#pragma once

#include "platform/SettingsKey.h"

#include <QList>

// Every user-defaults key of the application, with its owner and its default, listed once. A key
// is declared beside its owner and added here too; the suite refuses a key declared but not
// listed, and a name listed twice.
const QList<SettingsKey>& settingsIndex();
