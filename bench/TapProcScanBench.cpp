// The speaker scan over the real process table (the worst case: nothing matches, every process is
// read) as a share of its 750 ms budget, beside a bare listing of /proc.

#include "BenchAnchor.h"

#include "ControlProgress.h"
#include "SpeakerDiscovery.h"

#include <dirent.h>

namespace {

std::size_t listProc()
{
    std::size_t entries = 0;
    if (DIR* dir = ::opendir("/proc")) {
        while (::readdir(dir))
            ++entries;
        ::closedir(dir);
    }
    return entries;
}

void BM_ScanForSpeaker(benchmark::State& state)
{
    const SpeakerSearch search{"/nonexistent/corvane", nullptr};
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.run(state, "readdir", [] { benchmark::DoNotOptimize(listProc()); });
        anchors.figure([&] {
            const auto found = scanForSpeaker(search, monotonicNow() + 60'000'000'000);
            benchmark::DoNotOptimize(found);
        });
    }
    anchors.report(state);
    state.counters["share_of_budget"] = anchors.shareOf(state, 0.75);
}
BENCHMARK(BM_ScanForSpeaker)->Unit(benchmark::kMillisecond);

}  // namespace
