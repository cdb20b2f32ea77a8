#include "speech/MacSilenceDetector.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SmoothingTimeConstant = 0.04;
constexpr double WeightWithoutDuration = 0.4;
// Above the floor: speech starts at the onset, quiet counts at or below the quiet level, and
// before speech a level inside the adaptation band pulls the floor up.
constexpr double OnsetAboveFloor = 0.18;
constexpr double QuietAboveFloor = 0.1;
constexpr double AdaptationBand = 0.12;
constexpr double AdaptationRate = 0.5;
// Speech needs this share of the onset time after settling.
constexpr double SettledShareOfOnset = 0.5;

double cleanedLevel(double level)
{
    return std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
}

double cleanedDuration(double duration)
{
    return std::isfinite(duration) && duration > 0 ? duration : 0.0;
}

}  // namespace

MacSilenceDetector::MacSilenceDetector(double quietFor, double onsetDuration, std::optional<double> noSpeechTimeout)
    : quietFor(std::max(quietFor, ShortestQuietFor))
    , onsetDuration(onsetDuration)
    , noSpeechTimeout(noSpeechTimeout)
{
}

MacSilenceOutcome MacSilenceDetector::update(double level, double duration)
{
    const double raw = cleanedLevel(level);
    const double d = cleanedDuration(duration);
    const double previousAge = age;
    age += d;

    const double weight = d > 0 ? 1 - std::exp(-d / SmoothingTimeConstant) : WeightWithoutDuration;
    const double smoothed = smooth ? weight * raw + (1 - weight) * *smooth : raw;
    smooth = smoothed;
    const double loudness = std::min(raw, smoothed);  // both must reach the onset

    if (settleUntil > previousAge) {
        floor = std::min(floor, smoothed);
        if (speechDetected)
            return MacSilenceOutcome::keepListening;
        activeSpeech = loudness >= floor + OnsetAboveFloor ? activeSpeech + d : 0;
        settledSpeech = 0;
        return MacSilenceOutcome::keepListening;
    }

    learnFloor(smoothed, d);
    if (speechDetected) {
        countQuiet(smoothed, d);
        return speechOutcome();
    }

    if (loudness >= floor + OnsetAboveFloor) {
        activeSpeech += d;
        settledSpeech += d;
    } else {
        activeSpeech = 0;
        settledSpeech = 0;
    }
    if (activeSpeech >= onsetDuration)
        speechDetected = settledSpeech >= onsetDuration * SettledShareOfOnset;
    countQuiet(smoothed, d);
    if (speechDetected)
        return speechOutcome();
    if (noSpeechTimeout && age >= *noSpeechTimeout)
        return MacSilenceOutcome::noSpeech;
    return MacSilenceOutcome::keepListening;
}

// Down at once; up slowly, and only before speech and from inside the adaptation band.
void MacSilenceDetector::learnFloor(double smoothed, double duration)
{
    if (smoothed < floor)
        floor = smoothed;
    else if (!speechDetected && smoothed < floor + AdaptationBand)
        floor += (smoothed - floor) * std::min(AdaptationRate * duration, 1.0);
}

// Loud input starts the count again; a level between the two thresholds leaves it as it is.
void MacSilenceDetector::countQuiet(double smoothed, double duration)
{
    if (smoothed >= floor + OnsetAboveFloor)
        quiet = 0;
    else if (smoothed <= floor + QuietAboveFloor)
        quiet += duration;
}

MacSilenceOutcome MacSilenceDetector::speechOutcome() const
{
    return quiet >= quietFor ? MacSilenceOutcome::speechEnded : MacSilenceOutcome::keepListening;
}
