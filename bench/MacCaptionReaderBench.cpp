// The caption reader's frame loop against the cheapest way to take the same bytes off a socket:
// 100,000 caption frames of 200 bytes go through a socketpair, written by another thread, once
// into the frame reader and once into a plain read() loop that only drains them.

#include "BenchAnchor.h"
#include "speaker/MacCaptionReader.h"

#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <thread>

namespace {

constexpr int FrameCount = 100'000;
constexpr int FrameBytes = 200;
constexpr int HeadBytes = 24;

QByteArray frames()
{
    QByteArray stream;
    stream.reserve(qsizetype(FrameCount) * FrameBytes);
    const QByteArray text(FrameBytes - HeadBytes, 'w');
    for (int n = 0; n < FrameCount; ++n) {
        std::array<char, HeadBytes> head{'C', 'V', 'C', '2'};
        qToLittleEndian<quint32>(4242, head.data() + 4);
        qToLittleEndian<quint64>(7, head.data() + 8);
        qToLittleEndian<quint32>(quint32(n), head.data() + 16);
        qToLittleEndian<quint32>(quint32(text.size()), head.data() + 20);
        stream.append(head.data(), head.size());
        stream.append(text);
    }
    return stream;
}

// Writes bytes into one end of a new socketpair from another thread, closing it when done, while
// drain reads the other end on this one.
template<typename Drain>
void throughSocketpair(const QByteArray& bytes, Drain drain)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    std::thread writer([&bytes, fd = ends[1]] {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + sent, size_t(bytes.size() - sent));
            if (n <= 0)
                break;
            sent += n;
        }
        ::close(fd);
    });
    drain(ends[0]);
    writer.join();
    ::close(ends[0]);
}

void MacCaptionReaderFrames(benchmark::State& state)
{
    const QByteArray stream = frames();
    BenchAnchors anchors;
    qint64 delivered = 0;
    for (auto _ : state) {
        anchors.run(state, "read_loop", [&] {
            throughSocketpair(stream, [](int fd) {
                std::array<char, 65536> buffer;
                while (::read(fd, buffer.data(), buffer.size()) > 0) {
                }
            });
        });
        anchors.figure([&] {
            throughSocketpair(stream, [&](int fd) {
                MacCaptionReader::SocketSource source(fd);
                bool lastDelivered = false;
                MacCaptionReader::readFrames(
                    source, [&](std::optional<MacCaption> caption) { delivered += caption.has_value(); },
                    [] { return false; }, lastDelivered);
            });
        });
    }
    if (delivered != qint64(state.iterations()) * FrameCount)
        state.SkipWithError("frames went missing");
    state.counters["frames_per_s"] =
        benchmark::Counter(double(FrameCount), benchmark::Counter::kIsIterationInvariantRate);
    anchors.report(state);
}

}  // namespace

BENCHMARK(MacCaptionReaderFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
