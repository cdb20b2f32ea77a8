// The animated portrait asks the artwork for a finished frame on every animation frame. A frame it
// kept is a cache hit; a new frame, pose or level is composed from recoloured bitmaps (a miss), and
// a new theme colour recolours them first. Each is timed beside one drawImage of a frame, the least
// a view does with it, and reported against the 16.7 ms of a frame at 60 Hz ("of_60Hz_frame"). The
// memory the caches hold after every frame and glow level in two pigments is read from /proc.

#include "speaker/MacPortraitArtwork.h"

#include "BenchAnchor.h"
#include "BenchMemory.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr double FrameAt60HzSeconds = 1.0 / 60;
const MacPortraitEyePose ComposedPoses[] = {MacPortraitEyePose::attentive, MacPortraitEyePose::waiting,
                                            MacPortraitEyePose::settled, MacPortraitEyePose::half,
                                            MacPortraitEyePose::open};

MacPortraitArtwork& artwork()
{
    static MacPortraitArtwork* shared = MacPortraitArtwork::shared();
    if (!shared)
        std::abort();
    return *shared;
}

MacPortraitPigment pigment(int n)
{
    static const QString colours[] = {u"#5091F1"_s, u"#E0337A"_s, u"#33CC66"_s, u"#FFAA00"_s, u"#8844FF"_s};
    return {colours[n % 5]};
}

// One drawImage of a finished frame into a frame of its size.
void drawAnchor(BenchAnchors& anchors, benchmark::State& state, const QImage& frame, QImage& target)
{
    anchors.run(state, "drawImage", [&] {
        QPainter painter(&target);
        painter.drawImage(0, 0, frame);
    });
}

void report(benchmark::State& state, const BenchAnchors& anchors)
{
    anchors.report(state);
    state.counters["of_60Hz_frame"] = anchors.shareOf(state, FrameAt60HzSeconds);
}

void imageHit(benchmark::State& state)
{
    MacPortraitArtwork& art = artwork();
    const QImage frame = art.image(3, MacPortraitEyePose::attentive, 6, pigment(0), true);
    QImage target(frame.size(), frame.format());
    BenchAnchors anchors;
    for (auto _ : state) {
        drawAnchor(anchors, state, frame, target);
        anchors.figure([&] { benchmark::DoNotOptimize(art.image(3, MacPortraitEyePose::attentive, 6, pigment(0), true)); });
    }
    report(state, anchors);
}

// Keys cycle through more frames than the cache holds, so every call composes; the pigment's
// bitmaps stay recoloured.
void imageMiss(benchmark::State& state)
{
    MacPortraitArtwork& art = artwork();
    const int frames = art.manifest().frameCount;
    QImage target(art.image(0, MacPortraitEyePose::attentive, 1, pigment(0), true).size(), QImage::Format_RGBA8888_Premultiplied);
    BenchAnchors anchors;
    int n = 0;
    for (auto _ : state) {
        const int index = n % frames;
        const int level = 1 + (n / frames) % MacPortraitArtwork::MaxLevel;
        const MacPortraitEyePose pose = ComposedPoses[(n / frames / MacPortraitArtwork::MaxLevel) % 5];
        ++n;
        QImage frame;
        anchors.figure([&] { frame = art.image(index, pose, level, pigment(0), true); });
        drawAnchor(anchors, state, frame, target);
    }
    report(state, anchors);
}

// A new theme colour each time: more pigments than the caches keep, so the hair and eye bitmaps are
// recoloured before the frame is composed.
void imageMissRecolouring(benchmark::State& state)
{
    MacPortraitArtwork& art = artwork();
    QImage target(art.image(0, MacPortraitEyePose::attentive, 1, pigment(0), false).size(), QImage::Format_RGBA8888_Premultiplied);
    BenchAnchors anchors;
    int n = 0;
    const int frames = art.manifest().frameCount;
    for (auto _ : state) {
        // Five colours and all frames repeat together every 5 × frames calls; the level changes
        // then, so that no frame comes round again before it left the cache.
        const MacPortraitPigment colour = pigment(n);
        const int index = n % frames;
        const int level = 1 + (n++ / (5 * frames)) % MacPortraitArtwork::MaxLevel;
        QImage frame;
        anchors.figure([&] { frame = art.image(index, MacPortraitEyePose::attentive, level, colour, false); });
        drawAnchor(anchors, state, frame, target);
    }
    report(state, anchors);
}

// Every frame at every glow level, in each pose that composes, in two pigments with the hair glow:
// the caches stay within their limits however long the portrait animates.
void residentAfterEveryFrame(benchmark::State& state)
{
    MacPortraitArtwork& art = artwork();
    const double before = residentMiB();
    for (auto _ : state) {
        for (int colour = 0; colour < 2; ++colour)
            for (const MacPortraitEyePose pose : ComposedPoses)
                for (int level = 0; level <= MacPortraitArtwork::MaxLevel; ++level)
                    for (int index = 0; index < art.manifest().frameCount; ++index)
                        benchmark::DoNotOptimize(art.image(index, pose, level, pigment(colour), true));
    }
    state.counters["rss_MiB"] = residentMiB();
    state.counters["rss_growth_MiB"] = residentMiB() - before;
    state.counters["frames_kept"] = double(art.composedCount());
}

}  // namespace

BENCHMARK(imageHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(imageMiss)->Unit(benchmark::kMicrosecond);
BENCHMARK(imageMissRecolouring)->Unit(benchmark::kMicrosecond);
BENCHMARK(residentAfterEveryFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
