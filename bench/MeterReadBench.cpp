// The meter loops read the playback meter up to 25 times a second each, off the main thread. One
// read opens, checks and reads the block under its sequence lock and looks at two markers; its
// 99th percentile must stay under 1 ms. It is timed beside a bare positioned read of the 512
// bytes from a file already open, the floor of any read of the block.

#include "speaker/MacMeterReader.h"

#include "BenchAnchor.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr double Now = 1000;

QByteArray block()
{
    QByteArray bytes(512, '\0');
    qToLittleEndian<quint32>(2, bytes.data());
    bytes.replace(4, 4, "CVM2");
    qToLittleEndian<quint32>(1, bytes.data() + 8);
    qToLittleEndian<double>(Now - 0.1, bytes.data() + 12);
    qToLittleEndian<double>(Now - 0.05, bytes.data() + 20);
    for (int band = 0; band < 4; ++band)
        qToLittleEndian<float>(0.5f, bytes.data() + 28 + 4 * band);
    bytes.replace(48, 5, "Mirel");
    bytes.replace(96, 9, "Fix tests");
    qToLittleEndian<quint32>(2, bytes.data() + 508);
    return bytes;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

void read(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("mac-playback-v2"));
    write(path, block());
    write(folder.filePath(QStringLiteral("speaking")), {});
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const MacMeterReader reader(folder.path());
    char bytes[512];
    std::vector<double> microseconds;
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.run(state, "pread", [&] { benchmark::DoNotOptimize(::pread(fd, bytes, sizeof bytes, 0)); });
        const auto start = std::chrono::steady_clock::now();
        anchors.figure([&] { benchmark::DoNotOptimize(reader.look().at(Now)); });
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(fd);
    anchors.report(state);
    std::sort(microseconds.begin(), microseconds.end());
    if (!microseconds.empty()) {
        // The aim: 1 ms at the 99th percentile.
        state.counters["p50_us"] = microseconds[microseconds.size() / 2];
        state.counters["p99_us"] = microseconds[std::min(microseconds.size() - 1, microseconds.size() * 99 / 100)];
    }
}

}  // namespace

BENCHMARK(read)->Unit(benchmark::kMicrosecond);
