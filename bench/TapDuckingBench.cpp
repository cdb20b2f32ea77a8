// The tap's ducking on a private sound server (the tests' PulseAudio), as a listener hears it: the
// real output's monitor, read in 10 ms windows. Never run by the suite.
//
// duckingLatency: from creating the `speaking` marker until a 200 Hz tone (below every muffle
// corner, so only the level moves) is within 3 dB of duck × closed gain on the monitor. Split into
// `pass_ms` (the loop notices the marker and renews the lease; a stand-in pass with the loop's own
// 20 ms pause, file test and lease), `capture_ms` (the chain's first block with the lease on) and
// `playback_ms` (the rest: the chain's ramp, the ring, the playback buffer, the monitor). Its
// anchor, timed alike in the same iteration with the engine down: the same tone lowered to the
// same level by its sink-input volume (`anchor_ms`, `x_anchor`). The same volume step with the
// engine live gives `addedDelay_ms`, the delay the engine adds to other applications' sound.
//
// cpuOver30s: the process's CPU over 30 s of the tone through the live engine, beside a
// `pacat --record | pacat --playback` pipe doing the same copy for 30 s (`x_pipe`).

#include "Config.h"
#include "ControlProgress.h"
#include "DSP.h"
#include "PreviewClip.h"
#include "PulseConnection.h"
#include "PulseEngine.h"
#include "TapLog.h"

#include "support/PrivateSoundServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint32_t MonitorRate = 24000;  // the test output's own rate
constexpr std::size_t Window = MonitorRate / 100;
const double Within3dB = std::pow(10.0, 3.0 / 20);

double seconds()
{
    return double(monotonicNow()) / 1e9;
}

// The real output's level in 10 ms windows, each stamped when it arrived.
class Monitor {
public:
    explicit Monitor(const std::string& source)
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, MonitorRate, 1};
        const pa_buffer_attr buffer{std::uint32_t(-1), std::uint32_t(-1), std::uint32_t(-1), std::uint32_t(-1),
                                    std::uint32_t(Window * sizeof(float))};
        int error = 0;
        m_stream = pa_simple_new(nullptr, "tap-ducking-bench", PA_STREAM_RECORD, source.c_str(), "monitor", &spec,
                                 nullptr, &buffer, &error);
        if (m_stream)
            m_reader = std::thread([this] { read(); });
    }
    ~Monitor()
    {
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_stream)
            pa_simple_free(m_stream);
    }

    bool ok() const { return m_stream != nullptr; }

    // The mean level of the windows that arrived over the last `span` seconds.
    double level(double span)
    {
        const double from = seconds() - span;
        const std::lock_guard lock(m_mutex);
        double sum = 0;
        int count = 0;
        for (auto it = m_windows.rbegin(); it != m_windows.rend() && it->first >= from; ++it, ++count)
            sum += it->second;
        return count ? sum / count : 0;
    }

    // When the first window after `since` met the condition, waiting up to 5 s; negative if none.
    template<class Condition>
    double firstAfter(double since, Condition condition)
    {
        for (const double until = seconds() + 5; seconds() < until;) {
            {
                const std::lock_guard lock(m_mutex);
                for (const auto& [at, rms] : m_windows) {
                    if (at > since && condition(rms))
                        return at;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }

private:
    void read()
    {
        std::vector<float> block(Window);
        while (!m_stop) {
            int error = 0;
            if (pa_simple_read(m_stream, block.data(), block.size() * sizeof(float), &error) < 0)
                return;
            double sum = 0;
            for (const float x : block)
                sum += double(x) * x;
            const std::lock_guard lock(m_mutex);
            m_windows.emplace_back(seconds(), std::sqrt(sum / double(Window)));
            if (m_windows.size() > 3000)
                m_windows.erase(m_windows.begin(), m_windows.begin() + 1000);
        }
    }

    pa_simple* m_stream = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
    std::mutex m_mutex;
    std::vector<std::pair<double, double>> m_windows;
};

// The engine on the private server, with the tone playing into it.
struct Rig {
    PrivateSoundServer server;
    PulseConnection pulse;
    ControlProgress progress{monotonicNow()};
    Shared sh{progress};
    PreviewSlot slot;
    PulseEngine engine{sh, slot, pulse, {}};
    std::unique_ptr<QProcess> tone = server.playTone(200);
    double closedRatio = 0;

    Rig()
    {
        apply(Config(), sh);
        closedRatio = sh.duck.load() * sh.closedGain.load();
        pulse.connect(std::chrono::seconds(5));
    }

    std::optional<std::uint32_t> toneInput()
    {
        const PulseConnection::Lock lock(pulse);
        for (const auto& [index, input] : pulse.sinkInputs()) {
            if (input.pid == pid_t(tone->processId()))
                return index;
        }
        return std::nullopt;
    }

    // Sets the tone's own volume, stamping the moment the request leaves.
    double setToneVolume(double linear)
    {
        const std::optional<std::uint32_t> index = toneInput();
        if (!index)
            return -1;
        pa_cvolume volume;
        pa_cvolume_set(&volume, 1, pa_sw_volume_from_linear(linear));
        const PulseConnection::Lock lock(pulse);
        const double at = seconds();
        pa_operation* operation = pa_context_set_sink_input_volume(pulse.context(), *index, &volume, nullptr, nullptr);
        if (operation)
            pa_operation_unref(operation);
        return at;
    }

    // How long the monitor takes to show the tone within 3 dB of `ratio` of its steady level after
    // a volume step, and the return to full volume.
    double volumeStep(Monitor& monitor, double ratio)
    {
        const double steady = monitor.level(0.2);
        const double sent = setToneVolume(ratio);
        const double arrived = monitor.firstAfter(sent, [&](double rms) { return rms <= steady * ratio * Within3dB; });
        const double back = setToneVolume(1);
        monitor.firstAfter(back, [&](double rms) { return rms >= steady / Within3dB; });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return sent < 0 || arrived < 0 ? -1 : arrived - sent;
    }

    bool toneInNullSink()
    {
        const std::optional<std::uint32_t> index = toneInput();
        const PulseConnection::Lock lock(pulse);
        const PulseConnection::Sink* sink = pulse.sinkNamed(PulseEngine::SinkName);
        return index && sink && pulse.sinkInputs().at(*index).sink == sink->index;
    }
};

bool waitFor(const std::function<bool()>& condition, double limit = 10)
{
    for (const double until = seconds() + limit; seconds() < until;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// The loop's part in ducking: a pass every 20 ms that tests the marker and renews the lease, as
// the helper's loop does; it notes when it first saw the marker.
class StandInLoop {
public:
    StandInLoop(ControlProgress& progress, std::string marker)
        : m_thread([this, &progress, marker = std::move(marker)] {
            while (!m_stop) {
                const bool speaking = exists(marker);
                if (speaking && m_seen == 0)
                    m_seen = seconds();
                progress.complete(monotonicNow(), speaking);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        })
    {
    }
    ~StandInLoop()
    {
        m_stop = true;
        m_thread.join();
    }

    // When it last first saw the marker, 0 before; forgotten by `reset`.
    double seen() const { return m_seen; }
    void reset() { m_seen = 0; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_seen{0};
    std::thread m_thread;
};

void duckingLatency(benchmark::State& state)
{
    Rig rig;
    Monitor monitor("corvane_test_sink.monitor");
    if (!rig.server.isRunning() || !monitor.ok() || !waitFor([&] { return rig.toneInput().has_value(); })) {
        state.SkipWithError("no private sound server");
        return;
    }
    const QTemporaryDir folder;
    const std::string speaking = folder.filePath(u"speaking"_s).toStdString();
    StandInLoop loop(rig.progress, speaking);
    double pass = 0, capture = 0, playback = 0, anchor = 0, added = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double anchorStep = rig.volumeStep(monitor, rig.closedRatio);

        rig.engine.build({std::uint32_t(::getpid())}, 0.78);
        if (!waitFor([&] { return rig.toneInNullSink() && rig.sh.calls.load() > 50; })) {
            state.SkipWithError("the tone never reached the engine");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double engineStep = rig.volumeStep(monitor, rig.closedRatio);

        // The marker appears; the loop notices it at its next pass and renews the lease.
        const double open = monitor.level(0.2);
        loop.reset();
        const double created = seconds();
        replaceFile(speaking, "1", 0600);
        waitFor([&] { return loop.seen() > 0; }, 2);
        const double leased = loop.seen();
        waitFor([&] { return rig.sh.amt.load() > 0; }, 2);
        const double processed = seconds();
        const double heard =
            monitor.firstAfter(created, [&](double rms) { return rms <= open * rig.closedRatio * Within3dB; });
        ::unlink(speaking.c_str());
        waitFor([&] { return rig.sh.amt.load() < 0.01; }, 10);
        rig.engine.teardown("iteration over");
        if (heard < 0 || anchorStep < 0 || engineStep < 0) {
            state.SkipWithError("the level never came down");
            return;
        }
        state.SetIterationTime(heard - created);
        pass += leased - created;
        capture += processed - leased;
        playback += heard - processed;
        anchor += anchorStep;
        added += engineStep - anchorStep;
    }
    const double n = double(state.iterations());
    state.counters["pass_ms"] = pass / n * 1000;
    state.counters["capture_ms"] = capture / n * 1000;
    state.counters["playback_ms"] = playback / n * 1000;
    state.counters["anchor_ms"] = anchor / n * 1000;
    state.counters["x_anchor"] = (pass + capture + playback) / anchor;
    state.counters["addedDelay_ms"] = added / n * 1000;
}
BENCHMARK(duckingLatency)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU seconds a process spent, from /proc/<pid>/stat.
double cpuOf(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

void cpuOver30s(benchmark::State& state)
{
    Rig rig;
    if (!rig.server.isRunning() || !waitFor([&] { return rig.toneInput().has_value(); })) {
        state.SkipWithError("no private sound server");
        return;
    }
    double engineCpu = 0, pipeCpu = 0;
    for (auto _ : state) {
        rig.engine.build({std::uint32_t(::getpid())}, 0.78);
        const double before = processSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(30));
        engineCpu += processSeconds() - before;
        rig.engine.teardown("iteration over");

        // The same copy by two pacat processes: a sink of their own takes the tone.
        rig.server.addOutput(u"bench_pipe"_s, u"Bench Pipe"_s);
        QProcess record;
        QProcess play;
        record.setStandardOutputProcess(&play);
        record.start(u"pacat"_s, {u"--record"_s, u"--device=bench_pipe.monitor"_s, u"--format=float32le"_s,
                                  u"--rate=24000"_s, u"--channels=2"_s, u"--latency-msec=10"_s});
        play.start(u"pacat"_s, {u"--playback"_s, u"--device=corvane_test_sink"_s, u"--format=float32le"_s,
                                u"--rate=24000"_s, u"--channels=2"_s, u"--latency-msec=30"_s});
        if (const std::optional<std::uint32_t> index = rig.toneInput()) {
            QProcess move;
            move.start(u"pactl"_s, {u"move-sink-input"_s, QString::number(*index), u"bench_pipe"_s});
            move.waitForFinished();
        }
        record.waitForStarted();
        play.waitForStarted();
        const double pipeBefore = cpuOf(record.processId()) + cpuOf(play.processId());
        std::this_thread::sleep_for(std::chrono::seconds(30));
        pipeCpu += cpuOf(record.processId()) + cpuOf(play.processId()) - pipeBefore;
        record.kill();
        play.kill();
        record.waitForFinished();
        play.waitForFinished();
        rig.server.removeOutput(u"bench_pipe"_s);
        state.SetIterationTime(engineCpu);
    }
    const double n = double(state.iterations());
    state.counters["engineCpu_s"] = engineCpu / n;
    state.counters["pipeCpu_s"] = pipeCpu / n;
    state.counters["x_pipe"] = pipeCpu > 0 ? engineCpu / pipeCpu : 0;
}
BENCHMARK(cpuOver30s)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
