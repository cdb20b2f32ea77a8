// Framing cost of the event stream, with two anchors over the same bytes in each iteration: a naive
// split on LF (a QByteArray per line) and memchr finding every LF. Their counters give the
// parser's time over theirs.

#include "BenchAnchor.h"

#include "live/EventStreamParser.h"

#include <QByteArray>
#include <QList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// One "data" line holding a state record padded so the whole line is lineLength bytes.
QByteArray stateEvent(qint64 sequence, qsizetype lineLength)
{
    const QByteArray head = R"(data: {"type":"state","sequence":)"_ba + QByteArray::number(sequence) + R"(,"pad":")";
    const QByteArray tail = "\"}"_ba;
    return head + QByteArray(lineLength - head.size() - tail.size(), 'x') + tail + "\n\n";
}

QByteArray smallEvents()
{
    QByteArray stream;
    for (qint64 sequence = 0; sequence < 10'000; ++sequence)
        stream += stateEvent(sequence, 1024 - 2);
    return stream;
}

qsizetype naiveSplit(const QByteArray& stream)
{
    return stream.split('\n').size();
}

qsizetype lineFeeds(const QByteArray& stream)
{
    qsizetype count = 0;
    const char* at = stream.constData();
    const char* end = at + stream.size();
    while (const auto* lineFeed = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)))) {
        ++count;
        at = lineFeed + 1;
    }
    return count;
}

// Parses the stream as it would arrive in chunks of the given size (0: one chunk); the anchors read
// it whole.
void parseStream(benchmark::State& state, const QByteArray& stream)
{
    const qsizetype chunkSize = state.range(0) > 0 ? state.range(0) : stream.size();
    QList<QByteArray> chunks;
    for (qsizetype from = 0; from < stream.size(); from += chunkSize)
        chunks.append(stream.sliced(from, std::min(chunkSize, stream.size() - from)));
    qint64 events = 0;
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.run(state, "split", [&] { benchmark::DoNotOptimize(naiveSplit(stream)); });
        anchors.run(state, "memchr", [&] { benchmark::DoNotOptimize(lineFeeds(stream)); });
        bool overflow = false;
        anchors.figure([&] {
            EventStreamParser parser;
            for (const QByteArray& chunk : chunks) {
                parser.append(chunk);
                while (std::optional<StreamEvent> event = parser.next()) {
                    benchmark::DoNotOptimize(event->sequence);
                    ++events;
                }
            }
            overflow = parser.overflow().has_value();
        });
        if (overflow)
            state.SkipWithError("the stream broke a limit");
    }
    anchors.report(state);
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
}

void BM_TenThousandEventsOf1KiB(benchmark::State& state)
{
    static const QByteArray stream = smallEvents();
    parseStream(state, stream);
}
// Whole, in chunks of a typical read, and in chunks smaller than an event (a TCP segment's payload).
BENCHMARK(BM_TenThousandEventsOf1KiB)->Arg(0)->Arg(16 * 1024)->Arg(1460)->Unit(benchmark::kMillisecond);

void BM_OneEventOf1MiB(benchmark::State& state)
{
    // The longest data line a stream may carry.
    static const QByteArray stream = stateEvent(1, EventStreamParser::lineLimit - 1);
    parseStream(state, stream);
}
BENCHMARK(BM_OneEventOf1MiB)->Arg(0)->Arg(16 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
