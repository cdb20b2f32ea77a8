// The glow steps up to 25 times a second per surface, on the main thread: one step of the state
// and one apply to the visual model must each stay far below a frame; the aim is 5 µs
// ("of_5us": the time as a share of 5 µs).

#include "speaker/MacGlowState.h"
#include "speaker/MacGlowVisualModel.h"

#include "BenchAnchor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A reading whose bands move with n, as a voice does.
MacMeterReading reading(int n)
{
    MacMeterFrame frame;
    frame.voice = QStringLiteral("Mirel");
    for (int band = 0; band < MacMeterFrame::BandCount; ++band)
        frame.bands[band] = 0.5 + 0.5 * std::sin(0.7 * n + band);
    return MacMeterReading::active(frame);
}

constexpr double AimSeconds = 5e-6;

void step(benchmark::State& state)
{
    const bool still = state.range(0) != 0;
    MacMeterReading readings[16];
    for (int n = 0; n < 16; ++n)
        readings[n] = reading(n);
    MacGlowState glow;
    double now = 1000;
    int n = 0;
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.figure([&] { glow.step(readings[n++ % 16], still, now += 0.04); });
        benchmark::DoNotOptimize(glow.eyes);
    }
    state.counters["of_5us"] = anchors.shareOf(state, AimSeconds);
}

// Applying states that move visibly each time: every apply publishes.
void apply(benchmark::State& state)
{
    MacGlowState states[16];
    MacGlowState glow;
    for (int n = 0; n < 16; ++n) {
        glow.step(reading(n), false, 1000 + 0.04 * n);
        states[n] = glow;
    }
    MacGlowVisualModel model;
    int published = 0;
    QObject::connect(&model, &MacGlowVisualModel::changed, [&] { ++published; });
    int n = 0;
    BenchAnchors anchors;
    for (auto _ : state)
        anchors.figure([&] { model.apply(states[n++ % 16]); });
    state.counters["published"] = benchmark::Counter(double(published), benchmark::Counter::kAvgIterations);
    state.counters["of_5us"] = anchors.shareOf(state, AimSeconds);
}

}  // namespace

// Argument 0: following the bands; 1: still mode.
BENCHMARK(step)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
BENCHMARK(apply)->Unit(benchmark::kNanosecond);
