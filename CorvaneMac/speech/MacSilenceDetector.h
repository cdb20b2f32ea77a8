#pragma once

#include <optional>

// What one step of the silence detector asks of its owner.
enum class MacSilenceOutcome {
    keepListening,
    speechEnded,  // speech was heard, then at least `quietFor` seconds of quiet
    noSpeech,  // `noSpeechTimeout` passed without speech
};

// The hands-free end-of-speech detector of the live recorder. It learns the room's noise floor
// while settling, adapts it until the user speaks, wants a short burst above the floor before it
// counts as speech, then reports the end of speech once the smoothed level stayed near the floor
// for `quietFor`. A plain value: time advances only by the durations it is given, and its owner
// may write the running values (to hold off quiet while the talk key is down, or to settle again).
// Times in seconds, levels 0 to 1.
struct MacSilenceDetector {
    static constexpr double ShortestQuietFor = 0.3;
    static constexpr double DefaultOnsetDuration = 0.18;
    static constexpr double SettlePhase = 0.45;

    // Configuration.
    double quietFor = 1.45;
    double onsetDuration = DefaultOnsetDuration;
    std::optional<double> noSpeechTimeout;
    // Running values.
    std::optional<double> smooth;  // smoothed level; none until the first step
    double floor = 1.0;  // noise-floor estimate
    double settleUntil = SettlePhase;  // age before which only the floor is learnt
    double age = 0;
    double quiet = 0;  // quiet since speech
    double activeSpeech = 0;  // consecutive time above the onset threshold
    double settledSpeech = 0;  // the part of activeSpeech after settling
    bool speechDetected = false;

    MacSilenceDetector() = default;
    // A detector in its initial state; `quietFor` is at least ShortestQuietFor.
    explicit MacSilenceDetector(double quietFor, double onsetDuration = DefaultOnsetDuration,
                                std::optional<double> noSpeechTimeout = std::nullopt);

    // One input buffer's level and duration. A level that is not a number counts as 0 and is
    // limited to 0...1; a duration that is negative or not finite counts as 0.
    MacSilenceOutcome update(double level, double duration);

    bool operator==(const MacSilenceDetector&) const = default;

private:
    void learnFloor(double smoothed, double duration);
    void countQuiet(double smoothed, double duration);
    MacSilenceOutcome speechOutcome() const;
};
