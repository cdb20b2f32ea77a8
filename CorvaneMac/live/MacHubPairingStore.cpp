#include "live/MacHubPairingStore.h"

#include "hub/MacPairingPersistence.h"

MacHubPairingStore MacHubPairingStore::persistent(MacPairingPersistence& persistence, SavePairing save)
{
    MacHubPairingStore store;
    store.load = [&persistence] { return persistence.load(); };
    store.savedPairingExists = [&persistence] { return persistence.hasSavedPairing(); };
    store.save = save ? save : SavePairing([&persistence](Pairing pairing) { return persistence.store(pairing); });
    store.saveBootstrap =
        save ? save : SavePairing([&persistence](Pairing pairing) { return persistence.storeBootstrap(pairing); });
    store.clear = [&persistence] { return persistence.forget(); };
    return store;
}
