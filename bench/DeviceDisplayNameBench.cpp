// Naming every row of a speaker picker of 1,000 devices, beside the anchor of one case-folding pass
// over the same names: row by row, each name made distinct among all devices (Device::displayName,
// quadratic), and all rows in one pass (Device::displayNames, which the hub model keeps once per
// state). A tenth of the names repeat, as in a household of look-alike speakers.

#include "BenchAnchor.h"

#include "hub/HubState.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QList<Device> devices(int count)
{
    QList<Device> made;
    made.reserve(count);
    for (int i = 0; i < count; ++i) {
        Device device;
        device.id = u"device-%1"_s.arg(i);
        device.name = i % 10 == 0 ? u"Kitchen Speaker"_s : u"Living Room Speaker %1"_s.arg(i);
        made.append(device);
    }
    return made;
}

template<class Naming>
void everyRowOf1000(benchmark::State& state, Naming naming)
{
    const QList<Device> all = devices(1000);
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.run(state, "caseFold", [&] {
            for (const Device& device : all)
                benchmark::DoNotOptimize(device.name.toCaseFolded());
        });
        anchors.figure([&] { naming(all); });
    }
    anchors.report(state);
}

void DeviceDisplayName_RowByRowOf1000(benchmark::State& state)
{
    everyRowOf1000(state, [](const QList<Device>& all) {
        for (const Device& device : all)
            benchmark::DoNotOptimize(device.displayName(all));
    });
}

void DeviceDisplayNames_OnePassOf1000(benchmark::State& state)
{
    everyRowOf1000(state, [](const QList<Device>& all) { benchmark::DoNotOptimize(Device::displayNames(all)); });
}

}  // namespace

BENCHMARK(DeviceDisplayName_RowByRowOf1000)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceDisplayNames_OnePassOf1000)->Unit(benchmark::kMillisecond);
