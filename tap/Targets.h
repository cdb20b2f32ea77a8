#pragma once

#include <string>

struct Config;

// What the processing chain follows, derived from a configuration and its sound overrides.
struct Targets {
    double closedHz = 600;
    double closedGain = 1;
    double duck = 0.35;
    double voiceGainDb = 0;
    double toneGainDb = 0;
    double voiceLevel = 1;

    bool operator==(const Targets&) const = default;

    // The background's linear level while the voice speaks.
    double backgroundLevel() const { return closedGain * duck; }
};

Targets targets(const Config& config);
// The muffle scale: 20 kHz at 0, 250 Hz at 100, logarithmic between.
double muffleHz(int muffle);
// 0 dB at 100, -40 dB at 10.
double voiceVolumeDb(int volume);
// The one-line summary that the log and `status` print.
std::string describe(const Config& config);
