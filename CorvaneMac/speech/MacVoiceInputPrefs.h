#pragma once

#include <optional>

class UserDefaults;

// The user's voice-input settings as the talk countdown reads them. The defaults store must
// outlive the preferences. Main thread only.
class MacVoiceInputPrefs final {
public:
    static constexpr double DefaultCooldownSeconds = 2.5;
    static constexpr double ShortestCooldownSeconds = 1.5;
    static constexpr double LongestCooldownSeconds = 3;

    explicit MacVoiceInputPrefs(UserDefaults& defaults);

    // The user's automatic-send countdown: the stored number (2.5 when absent, unreadable or not
    // finite) limited to 1.5 to 3 seconds.
    double autoSendCooldownSeconds() const;
    // The countdown to use: the user's own once they have ever set one; otherwise the hub's
    // finite suggestion limited to 1.5 to 3 seconds; otherwise the user's default.
    double effectiveCooldownSeconds(std::optional<double> hubSuggestion) const;

private:
    UserDefaults& m_defaults;
};
