// The waveform repaints about 30 times a second while the persona speaks. One paint of a lit
// ribbon on a screen of two device pixels per point is timed beside a fillRect of the same size,
// and against the 1 ms it may take ("of_1ms").

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "home/MacVoiceWaveform.h"

#include "BenchAnchor.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "VoiceWaveformBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void litPaintAtRatio2(benchmark::State& state)
{
    application();
    QWidget window;
    // Still, so the ribbon is lit at once and stays in one shape while it is timed.
    MacEnvironment::write<MacLowResourceKey>(&window, true);
    auto* wave = new MacVoiceWaveform(24, 36, &window);
    wave->resize(360, 24);
    window.show();
    wave->setSpeaking(true);
    QImage image(wave->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.run(state, "fillRect", [&] {
            QPainter painter(&image);
            painter.fillRect(QRectF(QPointF(), QSizeF(wave->size())), QColor(40, 30, 60, 200));
        });
        image.fill(Qt::transparent);
        anchors.figure([&] { wave->render(&image, QPoint(), QRegion(), QWidget::DrawChildren); });
    }
    anchors.report(state);
    state.counters["of_1ms"] = anchors.shareOf(state, 0.001);
}

}  // namespace

BENCHMARK(litPaintAtRatio2)->Unit(benchmark::kMicrosecond);
