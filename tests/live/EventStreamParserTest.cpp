#include "live/EventStreamParser.h"

#include <QList>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

void PrintTo(const StreamEvent& event, std::ostream* out)
{
    *out << "{" << event.type.toStdString() << ", \"" << event.data.left(80).toStdString() << "\", "
         << (event.sequence ? std::to_string(*event.sequence) : std::string("none"))
         << (event.isComment ? ", comment}" : "}");
}

namespace {

struct Parsed {
    QList<StreamEvent> events;
    std::optional<EventStreamOverflow> overflow;
};

// Feeds the stream cut at the given offsets (ascending) and drains the parser after each chunk.
Parsed parseInChunks(const QByteArray& stream, const QList<qsizetype>& cuts, bool deliverComments = false)
{
    EventStreamParser parser(deliverComments);
    Parsed parsed;
    qsizetype from = 0;
    auto feed = [&](qsizetype to) {
        parser.append(stream.sliced(from, to - from));
        from = to;
        while (std::optional<StreamEvent> event = parser.next())
            parsed.events.append(*std::move(event));
    };
    for (qsizetype cut : cuts)
        feed(cut);
    feed(stream.size());
    parsed.overflow = parser.overflow();
    return parsed;
}

Parsed parseWhole(const QByteArray& stream, bool deliverComments = false)
{
    return parseInChunks(stream, {}, deliverComments);
}

QList<qsizetype> everyCut(qsizetype size, qsizetype step)
{
    QList<qsizetype> cuts;
    for (qsizetype cut = step; cut < size; cut += step)
        cuts.append(cut);
    return cuts;
}

StreamEvent event(QString type, QByteArray data, std::optional<qint64> sequence = std::nullopt)
{
    return {std::move(type), std::move(data), sequence, false};
}

StreamEvent comment(QByteArray line)
{
    return {u":comment"_s, std::move(line), std::nullopt, true};
}

struct FramingCase {
    const char* name;
    QByteArray stream;
    QList<StreamEvent> expected;
    bool deliverComments = false;
};

const FramingCase framingCases[] = {
    {"jsonTypeAndSequence", R"(data: {"type":"state","sequence":5})"
                            "\n\n"_ba,
     {event(u"state"_s, R"({"type":"state","sequence":5})"_ba, 5)}},
    {"eventNameAndNumericIdWithPlainData", "event: line\nid: 9\ndata: hello\n\n"_ba,
     {event(u"line"_s, "hello"_ba, 9)}},
    {"dataSequenceWinsOverId", "id: 4\ndata: {\"sequence\":7}\n\n"_ba, {event(u"message"_s, "{\"sequence\":7}"_ba, 7)}},
    {"idWithSpacesAndTabsAround", "id:  \t12 \t\ndata: x\n\n"_ba, {event(u"message"_s, "x"_ba, 12)}},
    {"idSignedAndExtremes",
     "id: +7\ndata: a\n\nid: -3\ndata: b\n\nid: 9223372036854775807\ndata: c\n\n"
     "id: -9223372036854775808\ndata: d\n\n"_ba,
     {event(u"message"_s, "a"_ba, 7), event(u"message"_s, "b"_ba, -3),
      event(u"message"_s, "c"_ba, 9223372036854775807), event(u"message"_s, "d"_ba, -9223372036854775807 - 1)}},
    {"idThatIsNoNumber",
     "id: 12a\ndata: a\n\nid: +\ndata: b\n\nid\ndata: c\n\nid: 9223372036854775808\ndata: d\n\n"
     "id: 1 2\ndata: e\n\nid: \n12\ndata: f\n\nid: +-1\ndata: g\n\n"_ba,
     {event(u"message"_s, "a"_ba), event(u"message"_s, "b"_ba), event(u"message"_s, "c"_ba),
      event(u"message"_s, "d"_ba), event(u"message"_s, "e"_ba), event(u"message"_s, "f"_ba),
      event(u"message"_s, "g"_ba)}},
    {"idAppliesToItsOwnEventOnly", "id: 3\ndata: a\n\ndata: b\n\n"_ba,
     {event(u"message"_s, "a"_ba, 3), event(u"message"_s, "b"_ba)}},
    {"sequenceThatIsNoWholeNumberFallsBackToId",
     "id: 1\ndata: {\"sequence\":5.5}\n\nid: 2\ndata: {\"sequence\":\"6\"}\n\n"
     "id: 3\ndata: {\"sequence\":null}\n\ndata: {\"sequence\":1e30}\n\n"_ba,
     {event(u"message"_s, "{\"sequence\":5.5}"_ba, 1), event(u"message"_s, "{\"sequence\":\"6\"}"_ba, 2),
      event(u"message"_s, "{\"sequence\":null}"_ba, 3), event(u"message"_s, "{\"sequence\":1e30}"_ba)}},
    {"wholeFractionAndNegativeSequences", "data: {\"sequence\":8.0}\n\ndata: {\"sequence\":-2}\n\n"_ba,
     {event(u"message"_s, "{\"sequence\":8.0}"_ba, 8), event(u"message"_s, "{\"sequence\":-2}"_ba, -2)}},
    {"typeProbeNeedsNonEmptyText",
     "data: {\"type\":\"\"}\n\ndata: {\"type\":3}\n\ndata: [\"type\"]\n\ndata: {\"type\":\"voices\"} x\n\n"_ba,
     {event(u"message"_s, "{\"type\":\"\"}"_ba), event(u"message"_s, "{\"type\":3}"_ba),
      event(u"message"_s, "[\"type\"]"_ba), event(u"message"_s, "{\"type\":\"voices\"} x"_ba)}},
    {"eventNameWinsOverDataTypeAndIsNotTrimmed", "event:  approval \ndata: {\"type\":\"state\"}\n\n"_ba,
     {event(u" approval "_s, "{\"type\":\"state\"}"_ba)}},
    {"laterEmptyEventNameFallsBackToDataType", "event: line\nevent:\ndata: {\"type\":\"state\"}\n\n"_ba,
     {event(u"state"_s, "{\"type\":\"state\"}"_ba)}},
    {"valueLosesOneLeadingSpaceOnly", "data:a\n\ndata: a\n\ndata:  a\n\n"_ba,
     {event(u"message"_s, "a"_ba), event(u"message"_s, "a"_ba), event(u"message"_s, " a"_ba)}},
    {"dataLinesJoinWithLf", "data: one\ndata:\ndata: three\n\n"_ba, {event(u"message"_s, "one\n\nthree"_ba)}},
    {"valueKeepsLaterColons", "data: a: b:c\n\n"_ba, {event(u"message"_s, "a: b:c"_ba)}},
    {"bareDataFieldIsEmptyData", "data\n\n"_ba, {event(u"message"_s, ""_ba)}},
    {"emptyLineWithoutDataForgetsEventAndId", "event: line\nid: 5\n\ndata: x\n\n"_ba, {event(u"message"_s, "x"_ba)}},
    {"crLfAndLfEndingsMix", "event: line\r\nid: 6\ndata: x\r\n\r\n"_ba, {event(u"line"_s, "x"_ba, 6)}},
    {"crInsideALineStays", "data: a\rb\n\n"_ba, {event(u"message"_s, "a\rb"_ba)}},
    {"onlyTheLastCrIsDropped", "data: a\r\r\n\n"_ba, {event(u"message"_s, "a\r"_ba)}},
    {"crAloneLineIsAnEmptyLine", "data: a\r\n\r\ndata: b\n\r\n"_ba,
     {event(u"message"_s, "a"_ba), event(u"message"_s, "b"_ba)}},
    {"loneCrEndsNoLine", "data: a\rdata: b\n\n"_ba, {event(u"message"_s, "a\rdata: b"_ba)}},
    {"unknownAndRetryFieldsAreIgnored", "retry: 10\nDATA: no\nfoo: bar\nevent\ndata: x\n\n"_ba,
     {event(u"message"_s, "x"_ba)}},
    {"commentsIgnoredByDefault", ": keep-alive\ndata: x\n:\n\n"_ba, {event(u"message"_s, "x"_ba)}},
    {"commentsDeliveredWholeWithoutTouchingTheEvent", "event: line\n: hi there\r\ndata: x\n:\n\n"_ba,
     {comment(": hi there"_ba), comment(":"_ba), event(u"line"_s, "x"_ba)}, true},
    {"invalidUtf8IsRepaired", "event: a\xff\ndata: b\xc3\n\n:\xfe\n"_ba,
     {event(u"a\uFFFD"_s, "b\xef\xbf\xbd"_ba), comment(":\xef\xbf\xbd"_ba)}, true},
    {"validUtf8PassesUnchanged", "event: caf\xc3\xa9\ndata: \xf0\x9f\x8e\xa4\n\n"_ba,
     {event(u"caf\u00e9"_s, "\xf0\x9f\x8e\xa4"_ba)}},
    // A byte order mark is not special: it makes the first field name unknown.
    {"leadingByteOrderMarkIsPartOfTheFirstLine", "\xef\xbb\xbf" "data: a\n\ndata: \xef\xbb\xbf" "b\n\n"_ba,
     {event(u"message"_s, "\xef\xbb\xbf" "b"_ba)}},
    {"eventWithoutFinalEmptyLineIsNeverDispatched", "data: a\n\ndata: b\n"_ba, {event(u"message"_s, "a"_ba)}},
    {"partialLineAtTheEndIsDropped", "data: a\n\ndata: b"_ba, {event(u"message"_s, "a"_ba)}},
};

void PrintTo(const FramingCase& c, std::ostream* out)
{
    *out << c.name;
}

class EventStreamFraming : public testing::TestWithParam<FramingCase> {};

TEST_P(EventStreamFraming, givesTheSameEventsWhereverTheStreamIsCut)
{
    const FramingCase& c = GetParam();
    const Parsed whole = parseWhole(c.stream, c.deliverComments);
    EXPECT_EQ(whole.events, c.expected);
    EXPECT_FALSE(whole.overflow);
    for (qsizetype cut = 1; cut < c.stream.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        EXPECT_EQ(parseInChunks(c.stream, {cut}, c.deliverComments).events, c.expected);
    }
    EXPECT_EQ(parseInChunks(c.stream, everyCut(c.stream.size(), 1), c.deliverComments).events, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, EventStreamFraming, testing::ValuesIn(framingCases),
                         [](const auto& info) { return std::string(info.param.name); });

QByteArray line(QByteArrayView prefix, qsizetype length, char filler = 'x')
{
    return prefix.toByteArray() + QByteArray(length - prefix.size(), filler);
}

struct LimitCase {
    const char* name;
    QByteArray stream;
    qsizetype events;  // dispatched before the limit broke, or in all
    std::optional<EventStreamOverflow> overflow;
};

constexpr qsizetype lineLimit = EventStreamParser::lineLimit;
constexpr qsizetype dataLimit = EventStreamParser::dataLimit;

const LimitCase limitCases[] = {
    {"lineOneByteUnderTheLimit", "data: a\n\n"_ba + line(":", lineLimit - 1) + "\ndata: b\n\n", 2, std::nullopt},
    {"lineAtTheLimitBreaksOnItsLf", "data: a\n\n"_ba + line(":", lineLimit) + "\ndata: b\n\n", 1,
     EventStreamOverflow::lineTooLong},
    {"lineAtTheLimitBreaksOnAnyByte", line(":", lineLimit) + "x", 0, EventStreamOverflow::lineTooLong},
    {"lineAtTheLimitWithoutMoreBytesIsJustDropped", line(":", lineLimit), 0, std::nullopt},
    {"lineLimitCountsTheCr", line(":", lineLimit - 1) + "\r\n", 0, EventStreamOverflow::lineTooLong},
    {"dataAtTheLimit", line("data:", 600'000) + "\n" + line("data:", dataLimit - (600'000 - 5 + 1) - 1 + 5) + "\n\n",
     1, std::nullopt},
    {"dataOneByteOverTheLimit",
     "data: a\n\n"_ba + line("data:", 600'000) + "\n" + line("data:", dataLimit - (600'000 - 5 + 1) + 5) + "\n\n", 1,
     EventStreamOverflow::dataTooLarge},
    // An invalid byte counts as the three bytes of its replacement character.
    {"dataLimitCountsRepairedBytes",
     line("data:", 600'000) + "\n" + line("data:", dataLimit - (600'000 - 5 + 1) - 3 + 5) + "\xff\n\n", 0,
     EventStreamOverflow::dataTooLarge},
    {"dataSizeStartsAfreshForEachEvent",
     line("data:", 700'000) + "\n\n" + line("data:", 700'000) + "\n\n", 2, std::nullopt},
};

void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << c.name;
}

class EventStreamLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(EventStreamLimits, breakAtTheSameByteWhateverTheChunking)
{
    const LimitCase& c = GetParam();
    const Parsed whole = parseWhole(c.stream);
    EXPECT_EQ(whole.events.size(), c.events);
    EXPECT_EQ(whole.overflow, c.overflow);
    QList<QList<qsizetype>> chunkings = {everyCut(c.stream.size(), 4096), everyCut(c.stream.size(), 65'537)};
    // Cuts around every line end catch a CR LF or a limit split across chunks.
    for (qsizetype lf = c.stream.indexOf('\n'); lf >= 0; lf = c.stream.indexOf('\n', lf + 1))
        chunkings << QList<qsizetype>{lf - 1} << QList<qsizetype>{lf} << QList<qsizetype>{lf + 1};
    for (const QList<qsizetype>& cuts : chunkings) {
        SCOPED_TRACE(testing::Message() << cuts.size() << " cuts, first at " << cuts.value(0));
        const Parsed chunked = parseInChunks(c.stream, cuts);
        EXPECT_EQ(chunked.events, whole.events);
        EXPECT_EQ(chunked.overflow, whole.overflow);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, EventStreamLimits, testing::ValuesIn(limitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventStreamParser, repairsAnInvalidByteWhereverItSitsInALongLine)
{
    for (qsizetype at = 0; at < 72; ++at) {
        SCOPED_TRACE(testing::Message() << "invalid byte at " << at);
        QByteArray value(72, 'a');
        QByteArray repaired = value;
        value[at] = '\xff';
        repaired.replace(at, 1, "\xef\xbf\xbd");
        EXPECT_EQ(parseWhole("data: " + value + "\n\n").events, QList{event(u"message"_s, repaired)});
        value.replace(at, 1, "\xc3\xa9");  // valid UTF-8 passes unchanged
        EXPECT_EQ(parseWhole("data: " + value + "\n\n").events, QList{event(u"message"_s, value)});
    }
}

TEST(EventStreamParser, aDataLineLongerThanManyChunksKeepsItsBytesAndKeys)
{
    const QByteArray first = R"({"type":"state","pad":")" + QByteArray(200'000, 'x') + R"(",)";
    const QByteArray second = R"("sequence":7})";
    const QByteArray stream = "data: " + first + "\r\ndata: " + second + "\n\ndata: b\n\n";
    const QList<StreamEvent> expected{event(u"state"_s, first + "\n" + second, 7), event(u"message"_s, "b"_ba)};
    for (const qsizetype step : {qsizetype(1), qsizetype(4096), qsizetype(65'537)}) {
        SCOPED_TRACE(testing::Message() << "chunks of " << step);
        EXPECT_EQ(parseInChunks(stream, everyCut(stream.size(), step)).events, expected);
    }
    EXPECT_EQ(parseWhole(stream).events, expected);
}

TEST(EventStreamParser, readsNothingMoreAfterALimitBroke)
{
    EventStreamParser parser;
    parser.append(line(":", lineLimit) + "\n");
    EXPECT_FALSE(parser.next());
    parser.append("\ndata: a\n\n"_ba);
    EXPECT_FALSE(parser.next());
    EXPECT_EQ(parser.overflow(), EventStreamOverflow::lineTooLong);
}

TEST(EventStreamParser, keepsUnreadBytesWhenMoreArriveBeforeTheyAreRead)
{
    EventStreamParser parser;
    parser.append("data: a\n\ndata: b\n\nda"_ba);
    EXPECT_EQ(parser.next(), event(u"message"_s, "a"_ba));
    parser.append("ta: c\n\n"_ba);
    EXPECT_EQ(parser.next(), event(u"message"_s, "b"_ba));
    EXPECT_EQ(parser.next(), event(u"message"_s, "c"_ba));
    EXPECT_FALSE(parser.next());
}

TEST(EventStreamParser, countsCompletedLinesOnly)
{
    EventStreamParser parser;
    parser.append(": ping\r"_ba);
    EXPECT_FALSE(parser.next());
    EXPECT_EQ(parser.completedLines(), 0);
    parser.append("\nretry: 5\n\nda"_ba);
    EXPECT_FALSE(parser.next());
    EXPECT_EQ(parser.completedLines(), 3);
}

}  // namespace
