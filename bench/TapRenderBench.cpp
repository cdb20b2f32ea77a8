// The tap's audio block at 48 kHz as a share of the block's own real time (its aim: under 1 %),
// beside a plain biquad pass over the same buffer; and the cost of denormals after an impulse
// followed by silence, without flush-to-zero over with it.

#include "BenchAnchor.h"

#include "Config.h"
#include "ControlProgress.h"
#include "DSP.h"
#include "PreviewClip.h"
#include "RenderBuffer.h"

#include <QJsonDocument>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double Rate = 48000;

std::vector<float> music(long frames)
{
    std::vector<float> samples(std::size_t(2 * frames));
    for (long i = 0; i < frames; ++i)
        samples[std::size_t(2 * i)] = samples[std::size_t(2 * i + 1)] =
            0.5f * float(std::sin(2 * M_PI * 220 * double(i) / Rate) + 0.3 * std::sin(2 * M_PI * 5000 * double(i) / Rate));
    return samples;
}

// One stage of the chain's filter, the least a block of this kind costs.
struct Biquad {
    double b0 = 0.2, b1 = 0.4, b2 = 0.2, a1 = -0.3, a2 = 0.1;
    double z[4] = {};
    void run(std::vector<float>& buffer)
    {
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            double* s = z + 2 * (i & 1);
            const double x = buffer[i];
            const double y = b0 * x + s[0];
            s[0] = b1 * x - a1 * y + s[1];
            s[1] = b2 * x - a2 * y;
            buffer[i] = float(y);
        }
    }
};

void BM_RenderInterleaved(benchmark::State& state)
{
    const long frames = long(state.range(0));
    ControlProgress progress;
    Shared sh(progress);
    apply(parseConfig(QJsonDocument::fromJson(R"({"bgfx_diffuse": 0.5})").object()), sh);
    DSP dsp(Rate, sh, 0.78);
    PreviewSlot slot;
    const std::vector<float> source = music(frames);
    const std::vector<float> clipSamples(std::size_t(20 * Rate), 0.25f);
    std::vector<float> buffer(source.size());
    std::vector<float> anchorBuffer(source.size());
    Biquad biquad;
    BenchAnchors anchors;
    long blocks = 0;
    for (auto _ : state) {
        if (!slot.current() || slot.current()->finished.load())
            slot.set(std::make_unique<PreviewClip>("bench", clipSamples, clipSamples, clipSamples, Rate));
        // Speaking turns on and off every half second of sound.
        progress.complete(monotonicNow(), (blocks++ * frames / 24000) % 2 == 0);
        anchors.run(state, "biquad", [&] {
            anchorBuffer = source;
            biquad.run(anchorBuffer);
        });
        buffer = source;
        anchors.figure([&] { renderInterleaved(dsp, slot, buffer.data(), buffer.data(), frames); });
        benchmark::DoNotOptimize(buffer.data());
    }
    anchors.report(state);
    state.counters["share_of_real_time"] = anchors.shareOf(state, double(frames) / Rate);
}
BENCHMARK(BM_RenderInterleaved)->Arg(256)->Arg(1024)->Arg(16384);

// An impulse, then 10 s of silence through the fully closed chain at a 250 Hz corner: the filters'
// tails decay into denormal numbers.
void closedSilence()
{
    ControlProgress progress;
    progress.complete(monotonicNow() + 3'600'000'000'000, true);
    Shared sh(progress);
    Config config;
    config.sound.muffle = 100;
    apply(config, sh);
    DSP dsp(Rate, sh, 0.78);
    dsp.amt = 1;
    PreviewSlot slot;
    std::vector<float> block(2 * 1024, 0.0f);
    block[0] = block[1] = 1.0f;
    for (int i = 0; i < int(10 * Rate / 1024); ++i) {
        renderInterleaved(dsp, slot, block.data(), block.data(), 1024);
        std::fill(block.begin(), block.end(), 0.0f);
    }
}

void BM_DenormalTail(benchmark::State& state)
{
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.run(state, "flush_to_zero", [] {
            setFlushToZero(true);
            closedSilence();
            setFlushToZero(false);
        });
        anchors.figure([] { closedSilence(); });
    }
    anchors.report(state);
}
BENCHMARK(BM_DenormalTail)->Unit(benchmark::kMillisecond);

}  // namespace
