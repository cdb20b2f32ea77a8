#include "design/MacPortraitPigment.h"

#include "design/MacPortraitPreview.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace Qt::StringLiterals;

// Every heap allocation of the program is counted, so the benchmark can show that recolouring
// allocates nothing.
namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

constexpr int AtlasSide = 2048;

// An atlas of the portrait art in rows and columns, as the portrait's frames are laid out: clear
// gaps, opaque skin, soft edges, hair and lit eyes.
QImage atlas()
{
    QImage sheet(AtlasSide, AtlasSide, QImage::Format_RGBA8888_Premultiplied);
    sheet.fill(Qt::transparent);
    const QImage& art = MacPortraitPreview::artwork();
    QPainter painter(&sheet);
    for (int y = 0; y < AtlasSide; y += art.height())
        for (int x = 0; x < AtlasSide; x += art.width())
            painter.drawImage(x, y, art);
    return sheet;
}

// The same atlas with a painter's grain: every channel of every visible pixel moved by up to 6 either
// way, so that hardly two neighbours share a colour.
QImage texturedAtlas()
{
    QImage sheet = atlas();
    quint32 seed = 12345;
    for (int y = 0; y < AtlasSide; ++y) {
        uchar* pixel = sheet.scanLine(y);
        for (int x = 0; x < AtlasSide; ++x, pixel += 4) {
            for (int c = 0; c < 3 && pixel[3] > 0; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const int grain = int(seed >> 28) - 8;  // -8...7
                pixel[c] = uchar(std::clamp(pixel[c] + grain * 6 / 8, 0, int(pixel[3])));
            }
        }
    }
    return sheet;
}

void recolourAtlas(benchmark::State& state, const MacPortraitPigment& pigment)
{
    const QImage pristine = state.range(0) ? texturedAtlas() : atlas();
    QImage work = pristine.copy();
    uchar* pixels = work.bits();
    const qsizetype bytes = work.sizeInBytes();
    long allocated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(pixels, pristine.constBits(), std::size_t(bytes));
        const long before = allocations.load(std::memory_order_relaxed);
        state.ResumeTiming();
        pigment.recolour(pixels, work.width(), work.height(), work.bytesPerLine());
        benchmark::ClobberMemory();
        allocated += allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocations"] = double(allocated);
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The floor: one read and one write of every pixel's first byte, to tell the recolouring's own
// cost from the memory traffic on a busy machine.
void memoryFloor(benchmark::State& state)
{
    QImage work = atlas();
    uchar* pixels = work.bits();
    const qsizetype bytes = work.sizeInBytes();
    for (auto _ : state) {
        for (qsizetype index = 0; index < bytes; index += 4)
            pixels[index] = uchar(pixels[index] ^ pixels[index + 3]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void colour(benchmark::State& state)
{
    recolourAtlas(state, {u"#5091F1"_s});
}

void ampedHair(benchmark::State& state)
{
    recolourAtlas(state, {u"#5091F1"_s, false, true});
}

void greyscale(benchmark::State& state)
{
    recolourAtlas(state, {u"#E0337A"_s, true});
}

}  // namespace

BENCHMARK(memoryFloor)->Unit(benchmark::kMillisecond);
// Argument 0: the smooth atlas; 1: the textured one.
BENCHMARK(colour)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ampedHair)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(greyscale)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
