#pragma once

#include "hub/SessionCard.h"

#include <QString>

// The card as a confirmation shows it before an action on its thread: machine, thread, display
// name and agent and machine caption, one a line, empty lines left out. Pure.
QString confirmationTarget(const SessionCard& card);
