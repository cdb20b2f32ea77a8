// Feeds the caption frame reader one stream from the agent in different chunkings, with and
// without silences, failed query bytes and a stop, and checks that what it delivers never depends
// on the chunking, that silences, failures and the stop only cut the deliveries short, that every
// caption is well formed, and that it never reads past the stream.
//
// Input: one options byte (bits 0-2 seed the chunking, bit 3 adds silences, bit 4 lets query
// bytes fail, bits 5-7 stop the reader after that many deliveries, 0 never), then the stream.

#include "speaker/MacCaptionReader.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "MacCaptionFramesFuzz: %s\n", what);
        std::abort();
    }
}

struct Script {
    unsigned chunkSeed = 0;
    bool silences = false;
    bool failingQueries = false;
    int stopAfter = 0;  // 0: never
    bool byteByByte = false;
};

// The stream handed out in chunks that a seeded generator picks, with silences and failed query
// bytes where the script asks for them.
class ScriptedSource final : public MacCaptionReader::ByteSource {
public:
    ScriptedSource(const QByteArray& stream, const Script& script)
        : m_stream(stream)
        , m_script(script)
        , m_random(script.chunkSeed)
    {
    }

    Received receive(std::span<char> into) override
    {
        check(!into.empty(), "asked for no bytes");
        ++m_receives;
        if (m_script.silences && m_random() % 5 == 0)
            return {Status::timedOut, 0};
        if (m_at == m_stream.size())
            return {Status::end, 0};
        const std::size_t chunk = m_script.byteByByte ? 1 : 1 + m_random() % 9;
        const std::size_t count = std::min({into.size(), chunk, std::size_t(m_stream.size() - m_at)});
        std::memcpy(into.data(), m_stream.constData() + m_at, count);
        m_at += qsizetype(count);
        return {Status::data, count};
    }

    bool sendQuery() override
    {
        ++m_queries;
        return !(m_script.failingQueries && m_random() % 3 == 0);
    }

    qsizetype consumed() const { return m_at; }
    int queries() const { return m_queries; }
    int receives() const { return m_receives; }

private:
    const QByteArray& m_stream;
    const Script m_script;
    std::minstd_rand m_random;
    qsizetype m_at = 0;
    int m_queries = 0;
    int m_receives = 0;
};

struct Outcome {
    QList<std::optional<MacCaption>> deliveries;
    qsizetype consumed = 0;
    int queries = 0;

    bool operator==(const Outcome&) const = default;
};

Outcome read(const QByteArray& stream, const Script& script)
{
    ScriptedSource source(stream, script);
    Outcome outcome;
    bool lastDelivered = false;
    MacCaptionReader::readFrames(
        source, [&](std::optional<MacCaption> caption) { outcome.deliveries.append(std::move(caption)); },
        [&] { return script.stopAfter > 0 && outcome.deliveries.size() >= script.stopAfter; }, lastDelivered);
    outcome.consumed = source.consumed();
    outcome.queries = source.queries();
    check(outcome.consumed <= stream.size(), "read past the stream");
    check(source.queries() <= source.receives(), "more query bytes than reads");
    check(lastDelivered == (!outcome.deliveries.isEmpty() && outcome.deliveries.last().has_value()),
          "the last-delivery flag disagrees with the last delivery");
    for (const std::optional<MacCaption>& caption : outcome.deliveries) {
        if (!caption)
            continue;
        check(caption->pid != 0 && caption->utterance != 0, "a clear delivered as a caption");
        check(caption->text.size() <= qsizetype(MacCaptionReader::MaxTextBytes), "a text over the limit");
    }
    return outcome;
}

bool isPrefix(const QList<std::optional<MacCaption>>& part, const QList<std::optional<MacCaption>>& whole)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t options = data[0];
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    Script plain;
    plain.chunkSeed = options & 0x7u;
    const Outcome chunked = read(stream, plain);
    Script single = plain;
    single.byteByByte = true;
    check(read(stream, single) == chunked, "the deliveries depend on the chunking");

    Script rough = plain;
    rough.silences = options & 0x08u;
    rough.failingQueries = options & 0x10u;
    rough.stopAfter = options >> 5;
    const Outcome cut = read(stream, rough);
    check(isPrefix(cut.deliveries, chunked.deliveries), "silences, failures or a stop changed a delivery");
    if (rough.stopAfter > 0)
        check(cut.deliveries.size() <= rough.stopAfter, "read on after the stop");
    return 0;
}
