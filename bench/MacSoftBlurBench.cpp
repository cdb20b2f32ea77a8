// The soft blur runs on every frame of the glows, so its cost per layer matters.

#include "design/MacSoftBlur.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <utility>

// Wall-clock milliseconds that work takes.
template<class Work>
double millisecondsOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    std::forward<Work>(work)();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

static void blurPanelSizedLayer(benchmark::State& state)
{
    QImage layer(QSize(400, 600) * 2, QImage::Format_ARGB32_Premultiplied);
    layer.fill(qRgba(40, 30, 60, 200));
    QImage copy(layer.size(), layer.format());
    const qreal radius = qreal(state.range(0)) / 10;  // in tenths of a point
    double blurring = 0;
    double copying = 0;
    for (auto _ : state) {
        // Copying the layer once is the least any blur of it costs. Both are timed by the wall
        // clock, since a large layer is blurred on several threads.
        state.PauseTiming();
        copying += millisecondsOf([&] {
            std::memcpy(copy.bits(), layer.constBits(), std::size_t(layer.sizeInBytes()));
            benchmark::DoNotOptimize(copy.constBits());
        });
        state.ResumeTiming();
        blurring += millisecondsOf([&] {
            MacSoftBlur::blur(layer, radius * 2);
            benchmark::DoNotOptimize(layer.constBits());
        });
    }
    state.counters["x_memcpy"] = copying > 0 ? blurring / copying : 0;
}
// The radii the views use at scale 2: the text shadow, the edge mask, the glow's narrow pass, the
// caption highlight's three layers, the glow's wide pass and the sheet's shadow.
BENCHMARK(blurPanelSizedLayer)
    ->Arg(16)
    ->Arg(20)
    ->Arg(24)
    ->Arg(45)
    ->Arg(55)
    ->Arg(60)
    ->Arg(70)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

static void drawBlurredCaptionBand(benchmark::State& state)
{
    QImage target(QSize(360, 120) * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    QPainterPath band;
    band.addRoundedRect(QRectF(10, 30, 340, 60), 12, 12);
    for (auto _ : state) {
        QPainter painter(&target);
        MacSoftBlur::drawBlurred(painter, band.boundingRect(), 7,
                                 [&](QPainter& layer) { layer.fillPath(band, QColor(225, 255, 66)); });
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(drawBlurredCaptionBand)->Unit(benchmark::kMillisecond);
