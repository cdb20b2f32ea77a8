#include "live/detail/EventDataKeys.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

void PrintTo(const EventDataKeys& keys, std::ostream* out)
{
    *out << "{type " << (keys.type ? '"' + keys.type->toStdString() + '"' : std::string("none")) << ", sequence "
         << (keys.sequence ? std::to_string(*keys.sequence) : std::string("none")) << "}";
}

namespace {

EventDataKeys keys(std::optional<QString> type, std::optional<qint64> sequence = std::nullopt)
{
    return {std::move(type), sequence};
}

struct Case {
    const char* name;
    QByteArray data;
    EventDataKeys expected;
    bool settledByTheLightPass;  // strict JSON without escapes in the keys or the type
};

QByteArray nested(int depth, const QByteArray& inner)
{
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

const Case cases[] = {
    {"plain", R"({"type":"state","sequence":5})", keys(u"state"_s, 5), true},
    {"whitespaceEverywhere", " \t\r\n{ \"type\" :\n\"line\" ,\t\"sequence\" : 12 }\r\n ", keys(u"line"_s, 12), true},
    {"sameKeysNestedAreNotTheEvents", R"({"payload":{"type":"inner","sequence":99},"type":"outer"})", keys(u"outer"_s), true},
    {"sameKeysInsideAList", R"({"list":[{"type":"x","sequence":1}],"sequence":3})", keys(std::nullopt, 3), true},
    {"keysInsideOtherStrings", R"({"text":"say \"type\":\"fake\", \"sequence\":1","type":"real"})", keys(u"real"_s), true},
    {"keyWithAnEscapedQuote", R"({"a\"type":"x","type":"y"})", keys(u"y"_s), false},
    {"escapedKeySpellingType", R"({"typ\u0065":"state","\u0073equence":4})", keys(u"state"_s, 4), false},
    {"typeWithEscapes", R"({"type":"a\nb\u00e9\ud83d\ude00\\"})", keys(u"a\nb\u00e9\U0001F600\\"_s), false},
    {"typeWithRawUtf8", "{\"type\":\"caf\xc3\xa9\"}", keys(u"caf\u00e9"_s), true},
    {"typeWithRawControlCharacters", "{\"type\":\"a\tb\x01\"}", keys(u"a\tb\u0001"_s), true},
    {"typeThatIsNoText", R"({"type":3,"sequence":null})", keys(std::nullopt), true},
    {"emptyType", R"({"type":""})", keys(u""_s), true},
    {"laterDuplicateWins", R"({"type":"a","sequence":1,"type":"b","sequence":2})", keys(u"b"_s, 2), true},
    {"laterDuplicateOfAnotherTypeWins", R"({"type":"a","sequence":1,"type":null,"sequence":"1"})", keys(std::nullopt), true},
    {"negativeAndZeroSequences", R"({"sequence":-7})", keys(std::nullopt, -7), true},
    {"minusZero", R"({"sequence":-0})", keys(std::nullopt, 0), true},
    {"wholeFraction", R"({"sequence":5.0})", keys(std::nullopt, 5), false},
    {"fraction", R"({"sequence":5.5})", keys(std::nullopt), false},
    {"exponent", R"({"sequence":1E+3})", keys(std::nullopt, 1000), false},
    {"eighteenDigits", R"({"sequence":123456789012345678})", keys(std::nullopt, 123456789012345678), true},
    {"largest", R"({"sequence":9223372036854775807})", keys(std::nullopt, 9223372036854775807), false},
    {"pastTheLargest", R"({"sequence":9223372036854775808})", keys(std::nullopt), false},
    {"sequenceAsText", R"({"sequence":"5"})", keys(std::nullopt), true},
    {"trailingGarbage", R"({"type":"x","sequence":1} y)", keys(std::nullopt), false},
    {"twoObjects", R"({"type":"x"}{})", keys(std::nullopt), false},
    {"trailingComma", R"({"type":"x",})", keys(std::nullopt), false},
    {"unterminated", R"({"type":"x")", keys(std::nullopt), false},
    {"unterminatedString", R"({"type":"x)", keys(std::nullopt), false},
    {"brokenNumberElsewhere", R"({"type":"x","n":-})", keys(std::nullopt), false},
    {"brokenLiteralElsewhere", R"({"type":"x","n":tru})", keys(std::nullopt), false},
    {"leadingZero", R"({"type":"x","n":01})", keys(std::nullopt), false},
    {"overflowingNumberElsewhere", R"({"type":"x","n":1e999})", keys(std::nullopt), false},
    {"topLevelList", R"([{"type":"x"}])", keys(std::nullopt), false},
    {"plainWord", "hello", keys(std::nullopt), false},
    {"empty", "", keys(std::nullopt), false},
    // What the full parse takes beyond strict JSON reads the same.
    {"numberEndingInADot", R"({"type":"x","n":1.})", keys(u"x"_s), false},
    {"unknownEscape", R"({"type":"x","n":"\q"})", keys(u"x"_s), false},
    {"byteOrderMark", "\xef\xbb\xbf{\"type\":\"x\"}", keys(u"x"_s), false},
    {"nestedDeeperThanTheLightPassGoes", "{\"type\":\"x\",\"n\":" + nested(300, "1") + "}", keys(u"x"_s), false},
    {"nestedDeeperThanTheParseTakes", "{\"type\":\"x\",\"n\":" + nested(1100, "1") + "}", keys(std::nullopt), false},
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class EventDataKeysCases : public testing::TestWithParam<Case> {};

TEST_P(EventDataKeysCases, scanReadsWhatTheFullParseReads)
{
    const Case& c = GetParam();
    EXPECT_EQ(EventDataKeys::parse(c.data), c.expected);
    EXPECT_EQ(EventDataKeys::scan(c.data), c.expected);
    const std::optional<EventDataKeys> light = EventDataKeys::lightScan(c.data);
    EXPECT_EQ(light.has_value(), c.settledByTheLightPass);
    if (light) {
        EXPECT_EQ(*light, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Data, EventDataKeysCases, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random documents built from JSON's tricky pieces, some of them odd (what strict JSON refuses, or
// the full parse reads in its own way) and some then damaged by a byte, so that valid and broken
// data reach every branch of the light pass and of its deferral to the full parse.
class TrickyJson {
public:
    explicit TrickyJson(unsigned seed)
        : m_random(seed)
    {
    }

    QByteArray document()
    {
        QByteArray data = space() + object(0) + space();
        if (pick(4) == 0)
            damage(data);
        return QString::fromUtf8(data).toUtf8();  // the stream hands on valid UTF-8 only
    }

private:
    using Pool = std::vector<const char*>;

    QByteArray object(int depth)
    {
        QByteArray text = "{" + space();
        const int members = pick(5);
        for (int i = 0; i < members; ++i) {
            if (i > 0)
                text += "," + space();
            text += "\"" + from(keys, oddKeys) + "\"" + space() + ":" + space() + value(depth + 1) + space();
        }
        return text + "}";
    }

    QByteArray value(int depth)
    {
        switch (depth < 4 ? pick(8) : pick(4)) {
        case 0:
            return "\"" + from(strings, oddStrings) + "\"";
        case 1:
            return from(numbers, oddNumbers);
        case 2:
            return from(literals, oddLiterals);
        case 3:
            return pick(20) == 0 ? nested(250 + pick(20), "0") : "[]";
        case 4:
            return "[" + space() + value(depth + 1) + "," + space() + value(depth + 1) + "]";
        default:
            return object(depth);
        }
    }

    void damage(QByteArray& data)
    {
        const char byte = "{}[]\",:\\ x0\xff"[pick(12)];
        const qsizetype at = pick(int(data.size()) + 1);
        switch (pick(3)) {
        case 0:
            data.insert(at, byte);
            break;
        case 1:
            data.remove(at, 1);
            break;
        default:
            if (at < data.size())
                data[at] = byte;
        }
    }

    QByteArray space() { return pick(3) == 0 ? from(spaces, {"\f"}) : QByteArray(); }

    // Mostly from the usual pieces, now and then an odd one.
    QByteArray from(const Pool& usual, const Pool& odd)
    {
        const Pool& pool = pick(12) == 0 ? odd : usual;
        return pool[std::size_t(pick(int(pool.size())))];
    }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    const Pool keys{"type", "sequence", "x", "", "types", "sequenc"};
    const Pool oddKeys{"typ\\u0065", "sequence\\n", "\\\\", "a\\\"type"};
    const Pool strings{"state", "", "a\\\"b", "\\u00e9\\ud83d\\ude00", "\\ud800", "caf\xc3\xa9", "\\/", "}]:,",
                       "\\\\\\\"", "\\b\\f\\n\\r\\t", "type", "tab\there", "\x7f\x01"};
    const Pool oddStrings{"\\q", "\\u12", "\\u12G4"};
    const Pool numbers{"0", "-0", "5", "-7", "5.0", "5.5", "1e3", "1E+2", "2e-1", "9223372036854775807",
                       "9223372036854775808", "-9223372036854775808", "123456789012345678", "1234567890123456789",
                       "12345678901234567890123456789"};
    const Pool oddNumbers{"1.", ".5", "01", "1e999", "1e-999", "-", "+1", "1e", "1e+", "0x1"};
    const Pool literals{"true", "false", "null"};
    const Pool oddLiterals{"tru", "nul", "True", "nulls"};
    const Pool spaces{" ", "\t", "\n", "\r\n", "  \n\t"};

    std::mt19937 m_random;
};

TEST(EventDataKeys, scanAgreesWithTheFullParseOnRandomTrickyData)
{
    TrickyJson json(20'260'301);
    for (int i = 0; i < 20'000; ++i) {
        const QByteArray data = json.document();
        const std::optional<EventDataKeys> light = EventDataKeys::lightScan(data);
        if (light) {
            ASSERT_EQ(*light, EventDataKeys::parse(data)) << "data: " << data.left(400).toStdString();
        }
    }
}

}  // namespace
