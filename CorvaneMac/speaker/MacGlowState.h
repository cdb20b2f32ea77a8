#pragma once

#include "speaker/MacMeterReading.h"

#include <array>
#include <limits>
#include <optional>

// The light that follows the persona's voice, integrated over the meter readings: sixteen pools
// round a surface's edge, each following one band of a recent frame with its own gain and easing,
// and the eye level of the portrait. A loop owns one and steps it on the main thread.
struct MacGlowState {
    static constexpr int PoolCount = 16;
    static constexpr int HistoryLength = 8;
    using Pools = std::array<double, PoolCount>;

    // 0, or from 0.002 up to about 1.
    Pools pools{};
    // The voice and metadata of the last active reading.
    std::optional<QString> voice;
    std::optional<MacMeterMetadata> metadata;
    // False at the start and after a `legacy` reading: the speaker agent offers no meter.
    bool hasMeter = false;
    double eyes = 0;
    // The newest band frames first; only the first historyCount hold frames.
    std::array<MacMeterFrame::Bands, HistoryLength> history{};
    int historyCount = 0;
    // System uptime (seconds) of the last active reading.
    double lastActive = -std::numeric_limits<double>::infinity();
    // System uptime of the previous step.
    std::optional<double> lastStep;

    // One integration step by reading at `now` (system uptime, seconds). `still` holds every pool
    // and the eyes at fixed levels instead of following the bands.
    void step(const MacMeterReading& reading, bool still, double now);

    friend bool operator==(const MacGlowState&, const MacGlowState&) = default;

private:
    void pushFrame(const MacMeterFrame::Bands& bands);
    void stepPools(bool ended, double dt);
    void stepEyes(bool ended, bool still, double dt);
};

// What the glow's texts need, stored by a loop only when it changes so that text views redraw only
// when the speaking line changes.
struct MacGlowContext {
    std::optional<QString> voice;
    std::optional<MacMeterMetadata> metadata;
    bool hasMeter = false;

    static MacGlowContext of(const MacGlowState& state) { return {state.voice, state.metadata, state.hasMeter}; }
    friend bool operator==(const MacGlowContext&, const MacGlowContext&) = default;
};
