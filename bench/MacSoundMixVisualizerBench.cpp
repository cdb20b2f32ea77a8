// One moving frame of the sound section's mix picture into a 640×128 image: 24 bars computed for
// the frame's time, the muffle curve of 61 points and the corner dot. The aim is 0.5 ms
// ("of_0.5ms": the time of one frame as a share of it). It is timed beside the anchor of filling
// the same image with 24 plain rectangles, the floor of any frame of bars.

#include "BenchAnchor.h"

#include "settings/MacSoundMixVisualizer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr double AimSeconds = 0.0005;
constexpr int Bars = 24;
const QSize Canvas(640, 128);

QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "MacSoundMixVisualizerBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* const app = new QGuiApplication(argc, argv);
    return *app;
}

void frame(benchmark::State& state)
{
    application();
    QImage image(Canvas, QImage::Format_ARGB32_Premultiplied);
    const MacSoundMixVisualizer::Colours colours{QColor(0x9B, 0x7B, 0xF0), QColor(0xF2, 0xC9, 0x4C)};
    BenchAnchors anchors;
    // Times of 2026, as a live picture sees them, a frame apart.
    double t = 8.2e8;
    for (auto _ : state) {
        anchors.run(state, "plainRectangles", [&] {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            const qreal slot = qreal(Canvas.width()) / Bars;
            for (int i = 0; i < Bars; ++i)
                painter.fillRect(QRectF(i * slot + 4, 40, slot - 8, 88), colours.bar);
        });
        anchors.figure([&] {
            t += 0.033;
            image.fill(Qt::transparent);
            QPainter painter(&image);
            MacSoundMixVisualizer::draw(painter, Canvas, MacSoundMixVisualizer::barHeights(70, 65, Bars, t, false), 65,
                                        colours);
        });
        benchmark::DoNotOptimize(image.constBits());
    }
    anchors.report(state);
    state.counters["of_0.5ms"] = anchors.shareOf(state, AimSeconds);
}

}  // namespace

BENCHMARK(frame)->Unit(benchmark::kMicrosecond);
