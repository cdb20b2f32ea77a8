#pragma once

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>
#include <string>
#include <utility>

// Anchors are well-known ways of doing a figure's work (a naive split, memchr, Qt's own parse), run
// beside the figure in every iteration and kept off its clock. Both are timed in CPU time on this
// thread under the same load, so the ratios ("x_<anchor>": figure time over anchor time) hold on a
// busy machine where the times themselves do not.
//
//     BenchAnchors anchors;
//     for (auto _ : state) {
//         anchors.run(state, "split", [&] { naiveSplit(bytes); });
//         anchors.figure([&] { parse(bytes); });
//     }
//     anchors.report(state);
class BenchAnchors {
public:
    // The figure's own work, timed by the benchmark as usual.
    template<class Work>
    void figure(Work&& work)
    {
        const double start = threadSeconds();
        std::forward<Work>(work)();
        m_figureSeconds += threadSeconds() - start;
    }

    // One run of an anchor's work, not counted in the benchmark's time.
    template<class Work>
    void run(benchmark::State& state, const std::string& anchor, Work&& work)
    {
        state.PauseTiming();
        const double start = threadSeconds();
        std::forward<Work>(work)();
        m_anchorSeconds[anchor] += threadSeconds() - start;
        state.ResumeTiming();
    }

    // The figure's time per iteration as a share of `budget` seconds, e.g. a frame at 60 Hz.
    double shareOf(const benchmark::State& state, double budget) const
    {
        return state.iterations() > 0 ? m_figureSeconds / double(state.iterations()) / budget : 0;
    }

    void report(benchmark::State& state) const
    {
        for (const auto& [anchor, seconds] : m_anchorSeconds)
            state.counters["x_" + anchor] = seconds > 0 ? m_figureSeconds / seconds : 0;
    }

private:
    static double threadSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    double m_figureSeconds = 0;
    std::map<std::string, double> m_anchorSeconds;
};
