#pragma once

#include <optional>

// What the persona's face attends to: the microphone is open, she attends to the user, something is
// pending, or a confirmation arrived (system uptime, seconds).
struct MacPortraitCue {
    bool micOpen = false;
    bool attending = false;
    bool pending = false;
    std::optional<double> confirmedAt;

    friend bool operator==(const MacPortraitCue&, const MacPortraitCue&) = default;
};
