// One paint of the strip while it speaks, at a device pixel ratio of 2: the glass body, the
// moving face, the status line with the model icon, the waveform lit by the glow and the light
// round the edge, made anew as each meter step moves its pools. The aim is
// 4 ms ("of_4ms": the time of one paint as a share of it). It is timed beside the anchor of
// painting the same capsule's empty body, the floor of any paint of the strip.

#include "BenchAnchor.h"

#include "design/MacEnvironmentKeys.h"
#include "design/MacPanelBackdrop.h"
#include "speaker/MacGlowEnvironmentKeys.h"
#include "speaker/MacGlowState.h"
#include "speaker/MacGlowVisualModel.h"
#include "strip/MacStripContentView.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double AimSeconds = 0.004;
constexpr qreal Ratio = 2;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "StripPaintBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}

// A glow state after a voiced reading whose bands move with n.
MacGlowState lit(int n)
{
    MacMeterFrame frame;
    frame.voice = u"Mirel"_s;
    for (int band = 0; band < MacMeterFrame::BandCount; ++band)
        frame.bands[band] = 0.55 + 0.45 * std::sin(0.9 * n + band);
    MacGlowState state;
    for (int step = 0; step < 6; ++step)
        state.step(MacMeterReading::active(frame), false, 1000 + 0.04 * (n * 6 + step));
    return state;
}

MacStripContent speaking(MacGlowVisualModel& glow)
{
    MacStripContent content;
    content.status.label = u"Now speaking"_s;
    content.status.title = u"The build is green again and the tests pass."_s;
    content.status.tone = MacStripStatus::Tone::speaking;
    MacHeadingIcons icons;
    icons.modelBrand = MacModelBrand::claude;
    content.icons = icons;
    content.talk = MacStripTalk::make(MacTalkPhase::idle, false, true);
    content.canMute = true;
    content.canSkip = true;
    content.liveClockVisible = true;
    content.glowVisuals = &glow;
    content.glowEnabled = true;
    return content;
}

void paint(benchmark::State& state)
{
    application();
    QWidget host;
    using namespace MacEnvironment;
    write<MacColourSchemeKey>(&host, ColourScheme::dark);
    write<MacGlassThemeKey>(&host, MacGlassTheme::frostedDark);
    write<MacGlassKey>(&host, MacGlassLevel::glass(0.7));
    MacGlowVisualModel glow;
    write<GlowVisualsKey>(&host, QPointer(&glow));
    MacStripContentView view([] { return 1000.0; }, [](const QList<QRectF>&) {}, &host);
    view.apply(speaking(glow));
    host.resize(view.sizeHint());
    view.resize(host.size());
    host.show();
    MacPanelBackdrop body(nullptr);
    body.setCornerRadius(MacStripContentView::CornerRadius);
    body.setLevel(MacGlassLevel::glass(0.7));
    body.resize(view.size());

    MacGlowState states[8];
    for (int n = 0; n < 8; ++n)
        states[n] = lit(n);
    QImage image(view.size() * Ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(Ratio);
    BenchAnchors anchors;
    int turn = 0;
    for (auto _ : state) {
        anchors.run(state, "emptyBody", [&] {
            image.fill(Qt::transparent);
            body.render(&image);
        });
        // A meter step moves the light, which is made anew, then the strip is painted.
        anchors.figure([&] {
            glow.apply(states[++turn % 8]);
            QCoreApplication::processEvents();
            image.fill(Qt::transparent);
            view.render(&image);
        });
    }
    anchors.report(state);
    state.counters["of_4ms"] = anchors.shareOf(state, AimSeconds);
}

}  // namespace

BENCHMARK(paint)->Unit(benchmark::kMillisecond);
