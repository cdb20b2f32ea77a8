/*
 * Turns a click into a request for a definite muted value, run as a task that checks again that
 * the hub still has the pairing it had at the click.
 */
#include "speaker/MacMuteToggle.h"

#include "live/MacHubModel.h"

#include <QPointer>

namespace {

QCoro::Task<> toggleWhilePaired(QPointer<MacHubModel> hub, Pairing pairing, bool mutedShown, CancelToken token)
{
    if (!hub || token.isCancelled() || hub->pairing() != pairing)
        co_return;
    co_await MacMuteToggle::toggle(*hub, mutedShown);
}

}  // namespace

QCoro::Task<> MacMuteToggle::toggle(MacHubModel& hub, bool mutedShown)
{
    // The request names a value and does not flip the hub's own: two clicks that both saw
    // "unmuted" both ask for muted.
    return hub.setMuted(!mutedShown);
}

bool MacMuteToggle::canMute(const MacHubModel& hub)
{
    const std::optional<HubState>& state = hub.state();
    if (!hub.reachable() || !state || hub.changingSpeaker() || hub.skipping())
        return false;
    return !state->devices.isEmpty() || state->muted;
}

AsyncTask MacMuteToggle::click(MacHubModel& hub, bool mutedShown)
{
    const std::optional<Pairing>& pairing = hub.pairing();
    if (!pairing)
        return {};
    // The pairing is copied because the reference above points into the hub, which may change or
    // be gone before the task runs.
    return AsyncTask::start("mute toggle", [model = QPointer(&hub), kept = *pairing, mutedShown](CancelToken token) {
        return toggleWhilePaired(model, kept, mutedShown, std::move(token));
    });
}
