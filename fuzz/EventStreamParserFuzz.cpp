// Feeds the event-stream parser one stream in different chunkings and checks that the events and
// the broken limit never depend on the chunking, that no event exceeds the limits and that all
// text comes out as valid UTF-8.
//
// Input: one options byte (bit 0: deliver comments; the rest seeds the chunking), then the stream.
// In the stream, 0xFF a b c stands for ((a << 8) | b) * 16 copies of c, so that small inputs reach
// the 1 MiB limits; 0xFF 0 0 c is a literal c.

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

// Stops at a few MiB: enough to break either limit, and no more work per input.
QByteArray expandedStream(const uint8_t* data, size_t size)
{
    constexpr qsizetype maximumSize = 3 * EventStreamParser::lineLimit;
    QByteArray stream;
    for (size_t i = 0; i < size && stream.size() < maximumSize; ++i) {
        if (data[i] != 0xFF) {
            stream.append(char(data[i]));
        } else if (i + 3 < size) {
            const int repeat = (data[i + 1] << 8 | data[i + 2]) * 16;
            stream.append(repeat == 0 ? 1 : repeat, char(data[i + 3]));
            i += 3;
        }
    }
    return stream;
}

struct Parsed {
    QList<StreamEvent> events;
    std::optional<EventStreamOverflow> overflow;
    qint64 completedLines = 0;

    bool operator==(const Parsed&) const = default;
};

template<typename NextChunkSize>
Parsed parse(const QByteArray& stream, bool deliverComments, NextChunkSize nextChunkSize)
{
    EventStreamParser parser(deliverComments);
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

// Whether some byte arrives while lineLimit bytes without an LF precede it.
bool hasOverlongLine(const QByteArray& stream)
{
    qsizetype run = 0;
    for (char byte : stream) {
        if (run >= EventStreamParser::lineLimit)
            return true;
        run = byte == '\n' ? 0 : run + 1;
    }
    return false;
}

void checkLimitsAndText(const Parsed& parsed, const QByteArray& stream, bool deliverComments)
{
    for (const StreamEvent& event : parsed.events) {
        check(!event.type.isEmpty(), "an event without a type");
        check(QByteArrayView(event.data).isValidUtf8(), "data that is not valid UTF-8");
        if (event.isComment) {
            check(deliverComments, "a comment that was not asked for");
            // Repairs may make it longer than the line limit.
            check(event.data.startsWith(':') && !event.data.contains('\n'), "a comment that is no single line");
            check(!event.sequence, "a comment with a sequence");
        } else {
            // Data size counts each line's length plus one: the joining LFs and one more.
            check(event.data.size() + 1 <= EventStreamParser::dataLimit, "data over its limit");
        }
    }
    const bool overlong = hasOverlongLine(stream);
    check(!overlong || parsed.overflow, "an overlong line passed");
    check(overlong || parsed.overflow != EventStreamOverflow::lineTooLong, "a line limit broke early");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool deliverComments = data[0] & 1;
    const QByteArray stream = expandedStream(data + 1, size - 1);

    const Parsed whole = parse(stream, deliverComments, [&] { return stream.size(); });
    checkLimitsAndText(whole, stream, deliverComments);

    std::minstd_rand random(data[0] >> 1);
    const auto randomSize = [&] {
        const bool tiny = random() % 16 == 0;  // mostly large, so that 1 MiB lines stay quick
        return qsizetype(1 + random() % (tiny ? 8 : 70'000));
    };
    check(parse(stream, deliverComments, randomSize) == whole, "random chunks changed the events");
    if (stream.size() <= 4096)
        check(parse(stream, deliverComments, [] { return qsizetype(1); }) == whole, "single bytes changed the events");
    return 0;
}
