// One paint of the caption area showing a long utterance, its current line over the highlight
// band, at device pixel ratio 2: what each frame of a scroll or a new piece costs. It should stay
// under 4 ms. The band is made once; a paint only draws it.

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "speaker/MacCaptionArea.h"
#include "speaker/MacCaptionModel.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "MacCaptionAreaBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: torn down among the other statics at exit, the platform's input devices
    // may already be gone.
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}

void MacCaptionAreaPaint(benchmark::State& state)
{
    application();
    MacCaptionModel model;
    for (quint32 n = 1; n <= 12; ++n)
        model.apply(MacCaption{40, 5, n, u"the integration suite finished step %1 and every check passed"_s.arg(n)});
    QWidget window;
    MacEnvironment::write<MacLowResourceKey>(&window, true);
    MacEnvironment::write<MacGlassKey>(&window, MacGlassLevel::glass(0.2));
    auto* area = new MacCaptionArea(&model, &window);
    area->setGutter(10);
    window.resize(380, 140);
    area->resize(window.size());
    window.show();
    QCoreApplication::processEvents();
    QImage frame(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        area->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(MacCaptionAreaPaint)->Unit(benchmark::kMillisecond);
