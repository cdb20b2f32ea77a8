#pragma once

class MacSelfUpdater;
class UpdateAvailability;

// The environment keys under which the views find the update checker and the self-updater; none
// unless the window's root provides them.
struct UpdateAvailabilityKey {
    using Value = UpdateAvailability*;
    static constexpr const char* name = "UpdateAvailabilityKey";
    static Value defaultValue() { return nullptr; }
};

struct MacSelfUpdaterKey {
    using Value = MacSelfUpdater*;
    static constexpr const char* name = "MacSelfUpdaterKey";
    static Value defaultValue() { return nullptr; }
};
