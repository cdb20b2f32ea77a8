#pragma once

#include "live/MacHubModel.h"
#include "support/FakeUserServiceProbe.h"
#include "support/ManualClock.h"

#include <qcoro/qcorotask.h>

// The services of a hub model for a benchmark: a pairing store that keeps nothing, the given
// defaults and the manual clock, and a service probe that answers nothing.
namespace benchhub {

inline QCoro::Task<std::optional<Pairing>> noStoredPairing()
{
    co_return std::nullopt;
}

inline QCoro::Task<bool> nothingStored()
{
    co_return false;
}

inline QCoro::Task<> storeNothing()
{
    co_return;
}

inline MacHubModel::Services services(UserDefaults& defaults, ManualClock& clock)
{
    MacHubModel::Services made;
    made.store.load = noStoredPairing;
    made.store.savedPairingExists = nothingStored;
    made.store.save = [](Pairing) { return storeNothing(); };
    made.store.saveBootstrap = made.store.save;
    made.store.clear = storeNothing;
    made.defaults = &defaults;
    made.clock = &clock;
    made.sleeper = &clock;
    made.serviceProbe = std::make_shared<FakeUserServiceProbe>();
    return made;
}

}  // namespace benchhub
