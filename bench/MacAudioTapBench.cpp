#include "speech/MacAudioTap.h"

#include "speech/MacLiveAudioRecorder.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cmath>
#include <numbers>

namespace {

constexpr int Rate = 48000;
constexpr int Channels = 2;
constexpr int BlockFrames = 1024;
constexpr double Seconds = 60;

// One second of 48 kHz stereo float speech-like sound: two tones and a little noise.
QByteArray oneSecond()
{
    QByteArray bytes(qsizetype(Rate) * Channels * qsizetype(sizeof(float)), Qt::Uninitialized);
    auto* out = reinterpret_cast<float*>(bytes.data());
    quint32 noise = 1;
    for (int frame = 0; frame < Rate; ++frame) {
        noise = noise * 1664525u + 1013904223u;
        const double t = double(frame) / Rate;
        const float value =
            float(0.3 * std::sin(2 * std::numbers::pi * 220 * t) + 0.1 * std::sin(2 * std::numbers::pi * 1330 * t)
                  + 0.02 * (double(noise) / 4294967296.0 - 0.5));
        *out++ = value;
        *out++ = value * 0.8f;
    }
    return bytes;
}

// The capture thread's work for 60 s of a 48 kHz stereo float stream in blocks of 1024 frames:
// conversion to 16 kHz mono, the level, the locked append to the capped buffer. The figure per
// iteration is for the whole minute; divided by 60 s it is the share of real time on one core.
void tapPathForOneMinute(benchmark::State& state)
{
    const QByteArray second = oneSecond();
    const qsizetype blockBytes = qsizetype(BlockFrames) * Channels * qsizetype(sizeof(float));
    const qsizetype blocks = qsizetype(Seconds * Rate / BlockFrames);
    double levels = 0;
    for (auto _ : state) {
        auto buffer = std::make_shared<MacSampleBuffer>(MacLiveAudioRecorder::SampleCap);
        MacAudioTap tap({Rate, Channels, AudioStreamFormat::SampleType::float32}, buffer, nullptr,
                        [&levels](double level, double) { levels += level; });
        for (qsizetype block = 0; block < blocks; ++block) {
            const qsizetype at = (block * blockBytes) % (second.size() - blockBytes);
            tap.handle(QByteArrayView(second).sliced(at, blockBytes));
        }
        tap.finish();
        benchmark::DoNotOptimize(buffer);
    }
    benchmark::DoNotOptimize(levels);
    state.counters["blocks"] = double(blocks);
    state.counters["realTimeShare"] = benchmark::Counter(Seconds * double(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(tapPathForOneMinute)->Unit(benchmark::kMillisecond);

}  // namespace
