// Photos are re-encoded when a reply is sent: four full-size camera photos must fit the relay's
// budget quickly, and the work must stay off the main thread so the panel keeps answering. Each
// run reports the longest gap between beats of a 10 ms main-loop timer as heartbeat_max_ms. The
// ladder's worst case, four noisy 2048-pixel photos that fit at no step, walks all 63 steps and
// must take under 2 s with the thread pool held to 2 threads.

#include "content/AttachableImage.h"
#include "content/MacPhotoEncoder.h"

#include "support/PhotoSamples.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr QSize TwelveMegapixels{4000, 3000};
constexpr int PhotoCount = 4;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "MacPhotoEncoderBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

const QList<QImage>& cameraPhotos()
{
    static const QList<QImage> photos = [] {
        QList<QImage> made;
        for (int seed = 1; seed <= PhotoCount; ++seed)
            made.append(samplePhoto(TwelveMegapixels, quint32(seed)));
        return made;
    }();
    return photos;
}

// The photos saved as camera JPEGs in a folder that lives as long as the program.
const QList<QUrl>& cameraFiles()
{
    static QTemporaryDir folder;
    static const QList<QUrl> files = [] {
        QList<QUrl> written;
        for (int index = 0; index < PhotoCount; ++index) {
            const QString path = folder.filePath(QStringLiteral("camera-%1.jpg").arg(index));
            QImageWriter writer(path, "jpeg");
            writer.setQuality(90);
            writer.write(cameraPhotos()[index]);
            written.append(QUrl::fromLocalFile(path));
        }
        return written;
    }();
    return files;
}

// Beats every 10 ms on the main thread and keeps the longest gap between two beats.
class Heartbeat {
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestGap = std::max(m_longestGap, m_sinceBeat.restart());
        });
        m_sinceBeat.start();
        m_timer.start();
    }

    qint64 longestGapMs() const { return std::max(m_longestGap, m_sinceBeat.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceBeat;
    qint64 m_longestGap = 0;
};

struct SendResult {
    QList<QByteArray> jpegs;
    bool done = false;
};

QCoro::Task<> encodeImages(QList<QImage> images, SendResult* result, QEventLoop* loop)
{
    result->jpegs = co_await MacPhotoEncoder::encodeOffMainThread(std::move(images), MacPhotoEncoder::RelayBudget);
    result->done = true;
    loop->quit();
}

QCoro::Task<> attachAndEncodeFiles(QList<QUrl> files, SendResult* result, QEventLoop* loop)
{
    const QList<AttachedImage> attached = co_await loadAttachableImages(std::move(files));
    QList<QImage> images;
    for (const AttachedImage& image : attached)
        images.append(image.image);
    result->jpegs = co_await MacPhotoEncoder::encodeOffMainThread(std::move(images), MacPhotoEncoder::RelayBudget);
    result->done = true;
    loop->quit();
}

template<typename Start>
void measureSends(benchmark::State& state, Start start)
{
    ensureApplication();
    qint64 longestGap = 0;
    for (auto _ : state) {
        QEventLoop loop;
        SendResult result;
        Heartbeat heartbeat;
        auto task = start(&result, &loop);
        if (!result.done)
            loop.exec();
        longestGap = std::max(longestGap, heartbeat.longestGapMs());
        qint64 total = 0;
        for (const QByteArray& jpeg : result.jpegs)
            total += jpeg.size();
        if (result.jpegs.size() != PhotoCount || total > MacPhotoEncoder::RelayBudget)
            state.SkipWithError("the photos did not fit the relay budget");
        state.counters["jpeg_bytes"] = double(total);
    }
    state.counters["heartbeat_max_ms"] = double(longestGap);
}

}  // namespace

static void encodeFourCameraPhotos(benchmark::State& state)
{
    cameraPhotos();
    measureSends(state, [](SendResult* result, QEventLoop* loop) { return encodeImages(cameraPhotos(), result, loop); });
}
BENCHMARK(encodeFourCameraPhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void attachAndEncodeFourCameraFiles(benchmark::State& state)
{
    cameraFiles();
    measureSends(state,
                 [](SendResult* result, QEventLoop* loop) { return attachAndEncodeFiles(cameraFiles(), result, loop); });
}
BENCHMARK(attachAndEncodeFourCameraFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void ladderThatNeverFits(benchmark::State& state)
{
    ensureApplication();
    QList<QImage> photos;
    for (int seed = 1; seed <= PhotoCount; ++seed)
        photos.append(samplePhoto({2048, 1536}, quint32(seed)));
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    for (auto _ : state) {
        try {
            MacPhotoEncoder::encode(photos, 1000);
            state.SkipWithError("the photos fitted");
        } catch (const MacPhotoEncoder::EncodeError& error) {
            if (error.kind() != MacPhotoEncoder::EncodeError::Kind::ExceedsLimit)
                state.SkipWithError("another encoder error");
        }
    }
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
}
BENCHMARK(ladderThatNeverFits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
