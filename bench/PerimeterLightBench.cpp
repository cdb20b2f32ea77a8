// The perimeter light is composed anew at every glow step, up to 25 times a second per surface,
// on the main thread. One composition of moving strengths is timed for the panel and for the strip
// at two device pixels per point, beside a plain copy of the same light ("copy"), and against the
// 0.2 ms it may take ("of_200us").

#include "speaker/PerimeterLight.h"
#include "speaker/detail/PerimeterLightLayers.h"

#include "BenchAnchor.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "PerimeterLightBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    return app;
}

// Strengths whose pools move with n, as a voice does.
QList<qreal> stopsOf(int n)
{
    QList<double> levels;
    for (int pool = 0; pool < 16; ++pool)
        levels.append(0.55 + 0.45 * std::sin(0.7 * n + pool));
    return PerimeterLight::strengths(levels, false);
}

void compose(benchmark::State& state)
{
    application();
    const bool strip = state.range(0) != 0;
    const PerimeterLightLayers::Shape shape = strip
        ? PerimeterLightLayers::Shape{{300, 56}, 2, 28, QColor(0xb0, 0x7c, 0xff), PerimeterLight::StopCount}
        : PerimeterLightLayers::Shape{{408, 560}, 1, 18, QColor(0x5a, 0xc8, 0xfa), PerimeterLight::StopCount};
    PerimeterLightLayers layers(shape);
    QList<qreal> stops[16];
    for (int n = 0; n < 16; ++n)
        stops[n] = stopsOf(n);
    QImage light;
    BenchAnchors anchors;
    int n = 0;
    for (auto _ : state) {
        anchors.run(state, "copy", [&] { benchmark::DoNotOptimize(light.copy()); });
        anchors.figure([&] { benchmark::DoNotOptimize(layers.compose(stops[n++ % 16], light)); });
    }
    anchors.report(state);
    state.counters["of_200us"] = anchors.shareOf(state, 0.0002);
}

}  // namespace

// Argument 0: the panel at one device pixel per point; 1: the strip at two.
BENCHMARK(compose)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
