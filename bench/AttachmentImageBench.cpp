// Attachment images and attached photos are decoded from files of up to 24 megapixels into images
// of at most 2048 pixels on the long side. Each run reports the time and, as peak_rss_mb, the
// process's peak resident memory while decoding (the fixture's own memory is returned first and
// the peak reset), which must stay below 150 MB for photos of 8 bits a sample. A PNG of 16 bits a
// sample is held whole at eight bytes a pixel before it is reduced, so its decode_rss_mb is about
// 190 MB more. Run it under heaptrack for the heap's own peak.

#include "content/AttachableImage.h"

#include "support/PhotoSamples.h"

#include "BenchMemory.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

constexpr QSize TwentyFourMegapixels{6000, 4000};

QByteArray written(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    QImageWriter writer(&device, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A camera photo: noise under gradients, as JPEG.
const QByteArray& cameraJpeg()
{
    static const QByteArray bytes = [] {
        QByteArray made = written(samplePhoto(TwentyFourMegapixels), "jpeg", 85);
        malloc_trim(0);
        return made;
    }();
    return bytes;
}

// A large rendering or screenshot: smooth shapes, as PNG.
const QByteArray& renderedPng()
{
    static const QByteArray bytes = [] {
        QImage image(TwentyFourMegapixels, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 6000, 4000);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(image.rect(), gradient);
        for (int i = 0; i < 40; ++i)
            painter.fillRect(100 + i * 140, 300 + (i * 71) % 3000, 120, 500, QColor::fromHsv(i * 9, 180, 220));
        painter.end();
        QByteArray made = written(image, "png", -1);
        image = QImage();
        malloc_trim(0);
        return made;
    }();
    return bytes;
}

// Lowers the kernel's peak resident memory mark to what is resident now.
void resetPeakResidentMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void decode(benchmark::State& state, const QByteArray& bytes)
{
    qint64 peakKilobytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        resetPeakResidentMemory();
        const qint64 before = statusKilobytes("VmRSS:");
        state.ResumeTiming();
        const std::optional<QImage> image = decodeAttachableImage(bytes);
        state.PauseTiming();
        if (!image || std::max(image->width(), image->height()) != 2048)
            state.SkipWithError("not decoded to 2048 pixels");
        peakKilobytes = std::max(peakKilobytes, statusKilobytes("VmHWM:"));
        state.counters["decode_rss_mb"] = double(statusKilobytes("VmHWM:") - before) / 1024;
        state.ResumeTiming();
    }
    state.counters["peak_rss_mb"] = double(peakKilobytes) / 1024;
    state.counters["file_mb"] = double(bytes.size()) / (1024 * 1024);
}

}  // namespace

static void decodeTwentyFourMegapixelJpeg(benchmark::State& state)
{
    decode(state, cameraJpeg());
}
BENCHMARK(decodeTwentyFourMegapixelJpeg)->Unit(benchmark::kMillisecond)->Iterations(5);

static void decodeTwentyFourMegapixelPng(benchmark::State& state)
{
    decode(state, renderedPng());
}
BENCHMARK(decodeTwentyFourMegapixelPng)->Unit(benchmark::kMillisecond)->Iterations(5);

static void decodeTwentyFourMegapixelDeepPng(benchmark::State& state)
{
    static const QByteArray bytes = blackDeepPng(TwentyFourMegapixels);
    decode(state, bytes);
}
BENCHMARK(decodeTwentyFourMegapixelDeepPng)->Unit(benchmark::kMillisecond)->Iterations(5);
