#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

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
        timed(state, anchor, threadSeconds, std::forward<Work>(work));
    }

    // One run of an anchor that works in child processes (a command-line tool): the CPU time of the
    // children it waited for, not counted in the benchmark's time.
    template<class Work>
    void runChildren(benchmark::State& state, const std::string& anchor, Work&& work)
    {
        timed(state, anchor, childrenSeconds, std::forward<Work>(work));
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
    template<class Work>
    void timed(benchmark::State& state, const std::string& anchor, double (*seconds)(), Work&& work)
    {
        state.PauseTiming();
        const double start = seconds();
        std::forward<Work>(work)();
        m_anchorSeconds[anchor] += seconds() - start;
        state.ResumeTiming();
    }

    static double threadSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    static double childrenSeconds()
    {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

    double m_figureSeconds = 0;
    std::map<std::string, double> m_anchorSeconds;
};
