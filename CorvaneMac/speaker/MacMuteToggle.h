#pragma once

#include "platform/AsyncTask.h"

#include <qcoro/qcorotask.h>

class MacHubModel;

// The mute toggle that the strip and the home page share: it asks the hub model for the opposite
// of the muted value the button showed. The hub model reports a failure itself.
namespace MacMuteToggle {

QCoro::Task<> toggle(MacHubModel& hub, bool mutedShown);

// Mute may be pressed: the hub is reachable with a state, no speaker switch or skip runs, and the
// state lists a device or is muted (so that the user can always unmute).
bool canMute(const MacHubModel& hub);

// A click on a mute button: without a pairing nothing happens; otherwise the pairing of the
// moment is kept and a task on the main thread toggles mute on its next turn, unless the hub model
// is gone or its pairing was replaced by then.
AsyncTask click(MacHubModel& hub, bool mutedShown);

}  // namespace MacMuteToggle
