#pragma once

#include <optional>

// The hands-free end-of-speech detector of the live recorder: its configuration and its running
// values, which advance only by the level durations it is given. Times in seconds, levels 0 to 1.
struct MacSilenceDetector {
    // Configuration.
    double quietFor = 1.45;  // quiet after speech that ends the capture
    double onsetDuration = 0.18;  // time above the onset threshold that counts as speech
    std::optional<double> noSpeechTimeout;  // age after which no speech is reported
    // Running values.
    std::optional<double> smooth;  // smoothed level; none until the first step
    double floor = 1.0;  // noise-floor estimate
    double settleUntil = 0.45;  // age before which only the floor is learnt
    double age = 0;
    double quiet = 0;
    double activeSpeech = 0;
    double settledSpeech = 0;
    bool speechDetected = false;

    bool operator==(const MacSilenceDetector&) const = default;
};
