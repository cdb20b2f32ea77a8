#pragma once

#include <cmath>

// Which microphone levels reach the views: silence (exactly 0) at once, any other level at most
// once per Interval and only when it moved by more than Step, so a view redraws at most 24 times
// a second. One gate per recording.
struct LiveLevelGate {
    static constexpr double Interval = 1.0 / 24;
    static constexpr double Step = 0.012;

    // When a level last went through, in uptime seconds.
    double lastPublish = 0;

    // Whether `level`, read at `uptime`, replaces the published `current`; remembers it when so.
    bool admit(double level, double current, double uptime)
    {
        const bool candidate = level == 0 || (uptime - lastPublish >= Interval && std::abs(level - current) > Step);
        if (!candidate || level == current)
            return false;
        lastPublish = uptime;
        return true;
    }
};
