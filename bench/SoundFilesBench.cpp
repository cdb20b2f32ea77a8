#include "BenchAnchor.h"
#include "sound/MacSoundStore.h"
#include "sound/PreviewMusic.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The folder with the helper's unit installed in it as the home.
MacSoundStore storeIn(const QTemporaryDir& folder)
{
    QDir(folder.path()).mkpath(u".config/systemd/user"_s);
    QFile unit(folder.filePath(u".config/systemd/user/corvane-tap.service"_s));
    if (!unit.open(QIODevice::WriteOnly))
        qFatal("SoundFilesBench: no unit");
    const std::optional<MacSoundStore> store = MacSoundStore::open(folder.path(), folder.path());
    if (!store)
        qFatal("SoundFilesBench: no store");
    return *store;
}

// One std::sin per sample of the music: the least any generator of it does.
double sinePerSample()
{
    double sum = 0;
    for (int i = 0; i < PreviewMusic::Frames * 2; ++i)
        sum += std::sin(i * 1e-4);
    return sum;
}

// What a preview does off the main thread each time: the music, its WAV bytes, and the comparison
// with the file on disk (unchanged after the first run).
void BM_BackgroundSample(benchmark::State& state)
{
    const QTemporaryDir folder;
    const MacSoundStore store = storeIn(folder);
    store.writeBackgroundSample();
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.run(state, "sin_per_sample", [] { benchmark::DoNotOptimize(sinePerSample()); });
        anchors.figure([&] { benchmark::DoNotOptimize(store.writeBackgroundSample()); });
    }
    anchors.report(state);
}
BENCHMARK(BM_BackgroundSample)->Unit(benchmark::kMillisecond);

// A draft written whole, beside a bare write and rename of the same bytes without a flush to disk.
void BM_WriteDraft(benchmark::State& state)
{
    const QTemporaryDir folder;
    const MacSoundStore store = storeIn(folder);
    const QByteArray bytes = R"({"background_level":35,"expires":1800000006.25,"muffle":75})";
    const QByteArray temporary = QFile::encodeName(folder.filePath(u".bare.tmp"_s));
    const QByteArray target = QFile::encodeName(folder.filePath(u"bare.json"_s));
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.run(state, "write_rename", [&] {
            const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            benchmark::DoNotOptimize(::write(fd, bytes.constData(), size_t(bytes.size())));
            ::close(fd);
            ::rename(temporary.constData(), target.constData());
        });
        anchors.figure([&] { store.writeDraft({100, 35, 75}, 1'800'000'006.25); });
    }
    anchors.report(state);
}
BENCHMARK(BM_WriteDraft)->Unit(benchmark::kMicrosecond);

// What the flush to disk adds to a draft in wall time, which the CPU-time anchors above do not
// see: the same write and rename over an existing file, without (0) and with (1) an fsync.
void BM_DraftFlush(benchmark::State& state)
{
    const QTemporaryDir folder;
    const bool flush = state.range(0) != 0;
    const QByteArray bytes = R"({"background_level":35,"expires":1800000006.25,"muffle":75})";
    const QByteArray temporary = QFile::encodeName(folder.filePath(u".draft.tmp"_s));
    const QByteArray target = QFile::encodeName(folder.filePath(u"draft.json"_s));
    for (auto _ : state) {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(::write(fd, bytes.constData(), size_t(bytes.size())));
        if (flush)
            ::fsync(fd);
        ::close(fd);
        ::rename(temporary.constData(), target.constData());
    }
}
BENCHMARK(BM_DraftFlush)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The status poll with a configuration of 1 MiB, beside parsing that file once.
void BM_TapStatusLargeConfig(benchmark::State& state)
{
    const QTemporaryDir folder;
    const MacSoundStore store = storeIn(folder);
    QByteArray config = R"({"bgfx":true,"padding":")";
    config += QByteArray(1'048'576 - config.size() - 2, 'x') + "\"}";
    QFile file(folder.filePath(u"config.json"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        qFatal("SoundFilesBench: no configuration");
    file.close();
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.run(state, "fromJson", [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(config)); });
        anchors.figure([&] { benchmark::DoNotOptimize(store.tapStatus(1'800'000'000)); });
    }
    anchors.report(state);
}
BENCHMARK(BM_TapStatusLargeConfig)->Unit(benchmark::kMillisecond);

}  // namespace
