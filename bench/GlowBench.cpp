// The glow steps up to 25 times a second per surface, on the main thread: one step of the state
// and one apply to the visual model must each stay far below a frame; the aim is 5 µs
// ("of_5us": the time as a share of 5 µs).

#include "speaker/MacGlowState.h"
#include "speaker/MacGlowVisualModel.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

// Runs step once per iteration and reports the time of one as a share of the aim. The loop is
// timed whole: timing each call would cost more than the call.
template<class Step>
void timed(benchmark::State& state, Step step)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        step();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["of_5us"] = state.iterations() > 0 ? spent.count() / double(state.iterations()) / AimSeconds : 0;
}

void step(benchmark::State& state)
{
    const bool still = state.range(0) != 0;
    MacMeterReading readings[16];
    for (int n = 0; n < 16; ++n)
        readings[n] = reading(n);
    MacGlowState glow;
    double now = 1000;
    int n = 0;
    timed(state, [&] {
        glow.step(readings[n++ % 16], still, now += 0.04);
        benchmark::DoNotOptimize(glow.eyes);
    });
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
    timed(state, [&] { model.apply(states[n++ % 16]); });
    state.counters["published"] = benchmark::Counter(double(published), benchmark::Counter::kAvgIterations);
}

}  // namespace

// Argument 0: following the bands; 1: still mode.
BENCHMARK(step)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
BENCHMARK(apply)->Unit(benchmark::kNanosecond);
