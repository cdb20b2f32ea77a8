// Feeds the event-stream parser one stream in different chunkings and checks that the events and
// the broken limit never depend on the chunking, that no event exceeds the limits and that all
// text comes out as valid UTF-8.
//
// Input: one options byte (bit 0: deliver comments; the rest seeds the chunking), one byte each
// for the line limit and the data limit less one, then the stream. The parser runs with those
// small limits, so that small inputs reach and cross them: each input costs little.

#include "live/EventStreamParser.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "EventStreamParserFuzz: %s\n", what);
        std::abort();
    }
}

struct Parsed {
    QList<StreamEvent> events;
    std::optional<EventStreamOverflow> overflow;
    qint64 completedLines = 0;

    bool operator==(const Parsed&) const = default;
};

struct Options {
    bool deliverComments = false;
    EventStreamLimits limits;
};

template<typename NextChunkSize>
Parsed parse(const QByteArray& stream, const Options& options, NextChunkSize nextChunkSize)
{
    EventStreamParser parser(options.deliverComments, options.limits);
    Parsed parsed;
    for (qsizetype from = 0; from < stream.size();) {
        const qsizetype size = std::min(nextChunkSize(), stream.size() - from);
        parser.append(stream.sliced(from, size));
        from += size;
        while (std::optional<StreamEvent> event = parser.next())
            parsed.events.append(*std::move(event));
    }
    parsed.overflow = parser.overflow();
    parsed.completedLines = parser.completedLines();
    return parsed;
}

// Whether some byte arrives while a line's limit of bytes without an LF precede it.
bool hasOverlongLine(const QByteArray& stream, qsizetype lineLimit)
{
    qsizetype run = 0;
    for (char byte : stream) {
        if (run >= lineLimit)
            return true;
        run = byte == '\n' ? 0 : run + 1;
    }
    return false;
}

void checkLimitsAndText(const Parsed& parsed, const QByteArray& stream, const Options& options)
{
    for (const StreamEvent& event : parsed.events) {
        check(!event.type.isEmpty(), "an event without a type");
        check(QByteArrayView(event.data).isValidUtf8(), "data that is not valid UTF-8");
        if (event.isComment) {
            check(options.deliverComments, "a comment that was not asked for");
            // Repairs may make it longer than the line limit.
            check(event.data.startsWith(':') && !event.data.contains('\n'), "a comment that is no single line");
            check(!event.sequence, "a comment with a sequence");
        } else {
            // Data size counts each line's length plus one: the joining LFs and one more.
            check(event.data.size() + 1 <= options.limits.data, "data over its limit");
        }
    }
    const bool overlong = hasOverlongLine(stream, options.limits.line);
    check(!overlong || parsed.overflow, "an overlong line passed");
    check(overlong || parsed.overflow != EventStreamOverflow::lineTooLong, "a line limit broke early");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const Options options{bool(data[0] & 1), {data[1] + 1, data[2] + 1}};
    const QByteArray stream(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));

    const Parsed whole = parse(stream, options, [&] { return stream.size(); });
    checkLimitsAndText(whole, stream, options);

    std::minstd_rand random(data[0] >> 1);
    const auto randomSize = [&] { return qsizetype(1 + random() % 64); };
    check(parse(stream, options, randomSize) == whole, "random chunks changed the events");
    check(parse(stream, options, [] { return qsizetype(1); }) == whole, "single bytes changed the events");
    return 0;
}
