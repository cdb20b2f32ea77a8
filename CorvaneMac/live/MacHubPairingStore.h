#pragma once

#include "hub/DesktopBootstrap.h"
#include "hub/Pairing.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class MacPairingPersistence;

// The stored-pairing operations the hub model uses, replaceable so that tests and other hosts can
// keep the pairing elsewhere. Every operation runs on the main thread.
struct MacHubPairingStore {
    // Reads the stored pairing; none when nothing usable is stored. Throws KeychainError when the
    // store cannot be read.
    std::function<QCoro::Task<std::optional<Pairing>>()> load;
    // Whether any pairing is stored, usable or not. Never fails.
    std::function<QCoro::Task<bool>()> savedPairingExists;
    // Stores a pairing the user made; may fail.
    SavePairing save;
    // Stores a pairing imported from a desktop bootstrap file; may fail.
    SavePairing saveBootstrap;
    // Erases the stored pairing; may fail.
    std::function<QCoro::Task<>()> clear;

    // The keychain store. `save`, when given, stands in for both saving operations.
    static MacHubPairingStore persistent(MacPairingPersistence& persistence, SavePairing save = nullptr);
};
