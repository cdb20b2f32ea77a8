/*
 * Integrates meter readings into light levels over time. A step pushes the reading's bands into a
 * short history, eases the pools toward levels drawn from it, and then eases the eyes toward the
 * brightest pool, so the pools must be updated first. A legacy or unavailable reading wipes the
 * whole state, history and clock included.
 */
#include "speaker/MacGlowState.h"

#include <algorithm>
#include <cmath>

namespace {

// Pool i follows band Band[i] of the history frame Frame[i], counted from the newest.
constexpr std::array<int, MacGlowState::PoolCount> Frame{0, 1, 4, 3, 0, 4, 6, 2, 0, 6, 5, 4, 0, 7, 1, 2};
// Pool 6, for example, takes band 3 of the frame six pushes back. No entry of Frame may reach
// HistoryLength.
constexpr std::array<int, MacGlowState::PoolCount> Band{0, 3, 2, 1, 1, 0, 3, 2, 2, 1, 0, 3, 3, 2, 1, 0};

constexpr double FirstStepInterval = 0.04;
constexpr double LargestStep = 0.15;
constexpr double BandWeight = 0.72;
constexpr double LoudestBandWeight = 0.28;
constexpr double PoolFall = 0.088;
constexpr double PoolFallEnded = 0.2;
constexpr double DarkBelow = 0.002;
constexpr double EyeFloor = 0.24;
constexpr double EyeRise = 0.08;
constexpr double EyeFall = 0.22;
constexpr double StillPool = 0.54;
constexpr double StillEyes = 0.68;
constexpr double VoiceHold = 0.32;

double poolGain(int pool)
{
    return 0.83 + 0.17 * std::sin(7.0 * pool + 1.0);
}

double poolRise(int pool)
{
    return 0.045 + 0.011 * (pool % 4);
}

// value eased toward target over dt with time constant tau; dark below the threshold.
double eased(double value, double target, double dt, double tau)
{
    // The covered share, 1 - exp(-dt / tau), stays below 1, so a long dt cannot overshoot the
    // target; dt equal to tau covers about 63 % of the gap.
    const double next = value - std::expm1(-dt / tau) * (target - value);
    return next < DarkBelow ? 0 : next;
}

}  // namespace

void MacGlowState::step(const MacMeterReading& reading, bool still, double now)
{
    using Kind = MacMeterReading::Kind;
    if (reading.kind == Kind::legacy || reading.kind == Kind::unavailable) {
        *this = MacGlowState();
        hasMeter = reading.kind == Kind::unavailable;
        return;
    }
    hasMeter = true;
    const double previous = lastStep.value_or(now - FirstStepInterval);
    lastStep = now;

    const bool ended = reading.kind == Kind::ended;
    if (ended) {
        // The texts outlive short gaps in the voice. Before the first active reading lastActive is
        // minus infinity, so they clear at once.
        if (now - lastActive > (still ? 0 : VoiceHold)) {
            voice.reset();
            metadata.reset();
        }
        pushFrame({});
    } else {
        lastActive = now;
        voice = reading.frame.voice;
        metadata = reading.frame.metadata;
        pushFrame(reading.frame.bands);
    }

    const double elapsed = now - previous;
    // After a pause of 2 s the light moves on by 0.15 s only, and a clock that runs backwards does
    // not move it.
    const double dt = elapsed > 0 ? std::min(elapsed, LargestStep) : 0;  // NaN gives 0 too
    if (still)
        pools.fill(ended ? 0 : StillPool);
    else
        stepPools(ended, dt);
    stepEyes(ended, still, dt);
}

void MacGlowState::pushFrame(const MacMeterFrame::Bands& bands)
{
    std::copy_backward(history.begin(), history.end() - 1, history.end());
    history.front() = bands;
    historyCount = std::min(historyCount + 1, HistoryLength);
}

void MacGlowState::stepPools(bool ended, double dt)
{
    for (int i = 0; i < PoolCount; ++i) {
        const bool dark = ended || Frame[i] >= historyCount;
        const MacMeterFrame::Bands source = dark ? MacMeterFrame::Bands{} : history[Frame[i]];
        const double loudest = *std::max_element(source.begin(), source.end());
        // A band at 0.5 beside a loudest band at 1 gives 0.72 * 0.5 + 0.28 * 1 = 0.64 before the
        // gain.
        const double target = (BandWeight * source[Band[i]] + LoudestBandWeight * loudest) * poolGain(i);
        double& value = pools[i];
        const double tau = target > value ? poolRise(i) : (ended ? PoolFallEnded : PoolFall);
        value = eased(value, target, dt, tau);
    }
}

void MacGlowState::stepEyes(bool ended, bool still, double dt)
{
    double target = 0;
    if (!ended)
        target = still ? StillEyes : EyeFloor + (1 - EyeFloor) * *std::max_element(pools.begin(), pools.end());
    if (still)
        eyes = target < DarkBelow ? 0 : target;
    else
        eyes = eased(eyes, target, dt, target > eyes ? EyeRise : EyeFall);
}
