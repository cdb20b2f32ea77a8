// The soft blur runs on every frame of the glows, so its cost per layer matters.

#include "design/MacSoftBlur.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

static void blurPanelSizedLayer(benchmark::State& state)
{
    QImage layer(QSize(400, 600) * 2, QImage::Format_ARGB32_Premultiplied);
    layer.fill(qRgba(40, 30, 60, 200));
    const qreal radius = qreal(state.range(0)) / 10;  // in tenths of a point
    for (auto _ : state) {
        MacSoftBlur::blur(layer, radius * 2);
        benchmark::DoNotOptimize(layer.constBits());
    }
}
// The radii the views use: the text shadow, the edge mask, the glow's two passes and the sheet's
// shadow; at scale 2 the smallest stays at full size and the others run at half the size.
BENCHMARK(blurPanelSizedLayer)->Arg(16)->Arg(20)->Arg(24)->Arg(60)->Arg(70)->Unit(benchmark::kMillisecond);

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
