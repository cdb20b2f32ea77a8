#include "hub/HubState.h"
#include "hub/JsonReader.h"
#include "hub/JsonTape.h"

#include "../../fuzz/JsonTapeAgreement.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using json_tape_agreement::decodeDisagreement;
using json_tape_agreement::parseDisagreement;

namespace {

struct BytesCase {
    const char* name;
    QByteArray bytes;
    bool accepted;  // by Qt's parse, which the tape must follow
};

void expectAgreement(const BytesCase& c)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonTape::parse(c.bytes).has_value(), c.accepted);
    EXPECT_EQ(parseDisagreement(c.bytes).toStdString(), "");
}

QByteArray nested(int depth, char open, char close, const QByteArray& inner)
{
    return QByteArray(depth, open) + inner + QByteArray(depth, close);
}

} // namespace

TEST(JsonTape, numbersReadAsQtReadsThem)
{
    const BytesCase cases[] = {
        {"integer", "[1, -1, 0, 12345]", true},
        {"minusZeroInteger", "[-0]", true},
        {"minusZeroDouble", "[-0.0, -0e0]", true},  // whole doubles become integers: +0
        {"wholeDouble", "[1.0, 1e3, 2E2, 0.1e1, 1.]", true},
        {"fraction", "[2.5, -0.125, 1e-3]", true},
        {"leadingPoint", "[.5, -.5]", true},
        {"lonePoint", "[.]", false},
        {"loneMinus", "[-]", false},
        {"plus", "[+1]", false},
        {"leadingZero", "[01]", false},
        {"minusLeadingZero", "[-01]", false},
        {"emptyExponent", "[1e]", false},
        {"signOnlyExponent", "[1E+]", false},
        {"overflow", "[1e400]", false},
        {"underflow", "[1e-400]", false},
        {"largestInteger", "[9223372036854775807, -9223372036854775808]", true},
        {"beyondInteger", "[9223372036854775808, -9223372036854775809]", true},
        {"pastDoublePrecision", "[9007199254740993]", true},
        {"twoPoints", "[1.5.3]", false},
        {"notANumber", "[NaN]", false},
        {"infinity", "[Infinity]", false},
        {"numberAtEnd", "[1", false},
    };
    for (const BytesCase& c : cases)
        expectAgreement(c);
}

TEST(JsonTape, stringsReadAsQtReadsThem)
{
    const BytesCase cases[] = {
        {"plain", R"(["a", "", "Ä ’ 🚀"])", true},
        {"escapes", R"(["\" \\ \/ \b \f \n \r \t"])", true},
        {"unknownEscapeIsItsByte", R"(["\a\q\'"])", true},
        {"escapedLeadByteAlone", "[\"\\\xC3\"]", true},
        {"escapedLeadByteThenContinuation", "[\"\\\xC3\xA9\"]", false},
        {"surrogatePair", R"(["\uD83D\uDE00"])", true},
        {"loneHighSurrogate", R"(["\ud800", "a\ud800b"])", true},
        {"loneLowSurrogate", R"(["\uDC00"])", true},
        {"upperAndLowerHex", R"(["\u00E9\u00e9"])", true},
        {"badHex", R"(["\u00g0"])", false},
        {"controlByteAsHex", "[\"\\u2\x10" "0b\"]", false},
        {"shortUnicodeEscape", R"(["\u00"])", false},
        {"escapeAtEnd", "[\"\\", false},
        {"rawControlBytes", "[\"\x01\x1f\t\"]", true},
        {"nulInside", QByteArray("[\"a\0b\"]", 7), true},
        {"leadingBomDropped", "[\"\xEF\xBB\xBF" "a\"]", true},
        {"secondBomKept", "[\"\xEF\xBB\xBF\xEF\xBB\xBF" "a\"]", true},
        {"bomKeptWithEscapes", "[\"\xEF\xBB\xBF\\n\"]", true},
        {"bomInMiddle", "[\"a\xEF\xBB\xBF\"]", true},
        {"nonCharacter", "[\"\xEF\xBF\xBF\xEF\xB7\x90\"]", true},
        {"fourByte", "[\"\xF0\x9F\x98\x80\"]", true},
        {"overlong", "[\"\xC0\x80\"]", false},
        {"overlongThreeByte", "[\"\xE0\x80\xAF\"]", false},
        {"encodedSurrogate", "[\"\xED\xA0\x80\"]", false},
        {"beyondUnicode", "[\"\xF4\x90\x80\x80\"]", false},
        {"invalidLead", "[\"\xFF\"]", false},
        {"strayContinuation", "[\"\x80\"]", false},
        {"truncatedSequence", "[\"\xE2\x82\"]", false},
        {"unterminated", "[\"abc", false},
    };
    for (const BytesCase& c : cases)
        expectAgreement(c);
}

TEST(JsonTape, structureAndKeysFollowQt)
{
    const BytesCase cases[] = {
        {"duplicateKeyLastWins", R"({"a": 1, "a": 2})", true},
        {"duplicateThroughEscape", R"({"id": 1, "\u0069d": 2, "name": "x", "n\u0061me": "y"})", true},
        {"duplicateContainer", R"({"a": [1], "a": {"b": 2}, "a": null})", true},
        {"bomKeyIsAnotherKey", "{\"\xEF\xBB\xBFid\": 1, \"id\": 2}", true},
        {"latinKey", "{\"\xC3\xA9\": 1, \"\\u00e9\": 2, \"a\": 3}", true},
        {"topLevelBom", "\xEF\xBB\xBF{\"a\": []}", true},
        {"topLevelBomArray", "\xEF\xBB\xBF[]", true},
        {"whitespace", " \t\r\n{ \"a\" : [ 1 , true ] , \"b\" : null } \n", true},
        {"trailingGarbage", "{} x", false},
        {"trailingNul", QByteArray("{}\0", 3), false},
        {"secondDocument", "{}{}", false},
        {"topLevelNumber", "1", false},
        {"topLevelString", "\"a\"", false},
        {"topLevelNull", "null", false},
        {"empty", "", false},
        {"onlySpace", "  ", false},
        {"trailingCommaArray", "[1,]", false},
        {"trailingCommaObject", R"({"a": 1,})", false},
        {"missingComma", "[1 2]", false},
        {"missingColon", R"({"a" 1})", false},
        {"bareKey", "{a: 1}", false},
        {"emptyValue", R"({"a": })", false},
        {"literals", "[null, true, false]", true},
        {"literalsTouchingBrackets", "[null,true,false]", true},
        {"shortLiteral", "[nul]", false},
        {"longLiteral", "[nulll]", false},
        {"capitalLiteral", "[True]", false},
        {"formFeedIsNotSpace", "[\f1]", false},
        {"unclosed", "[[]", false},
    };
    for (const BytesCase& c : cases)
        expectAgreement(c);
}

TEST(JsonTape, nestingStopsWhereQtStops)
{
    const BytesCase cases[] = {
        {"arraysAtLimit", nested(1024, '[', ']', ""), true},
        {"arraysPastLimit", nested(1025, '[', ']', ""), false},
        {"objectInArraysAtLimit", nested(1023, '[', ']', "{}"), true},
        {"objectInArraysPastLimit", nested(1024, '[', ']', "{}"), false},
    };
    for (const BytesCase& c : cases)
        expectAgreement(c);
}

TEST(JsonTape, statesDecodeAsFromQtsParse)
{
    struct Case {
        const char* name;
        QByteArray body;
        const char* expected;  // "ok", or the decode error's path and problem
    };
    const QByteArray device = R"({"id": "d1", "name": "Studio", "online": true})";
    const QByteArray line = R"({"id": "l1", "at": "2026-03-01T10:00:00Z", "text": "hi\u200b there", "part": 2})";
    const auto state = [&](const QByteArray& more) -> QByteArray {
        return R"({"speaker": "d1", "muted": false, "devices": [)" + device + R"(], "recent": [)" + line + "]" +
               more + "}";
    };
    const Case cases[] = {
        {"full", state(R"(, "you": "d1", "speaking": {"active": true, "until": 1e9}, "voice_cooldown_seconds": -0.0)"),
         "ok"},
        {"escapedKeysAndDuplicates", state(R"(, "sp\u0065aker": "d2", "muted": true, "muted": false)"), "ok"},
        {"lineWithoutTime", state(R"(, "recent": [{"id": "l2"}])"), "ok"},
        {"triedFieldsFallBack", state(R"(, "speaking": {"active": 1}, "installed_languages": ["en", 2])"), "ok"},
        {"wrongType", state(R"(, "muted": "no")"), "HubState.muted: expected true or false"},
        {"nullRequired", state(R"(, "speaker": null)"), "HubState.speaker: null"},
        {"deviceFails", state(R"(, "devices": [{"id": "a", "name": "A"}, {"id": "b"}])"),
         "HubState.devices[1] > Device.name: missing"},
        {"lineFails", state(R"(, "recent": [{"id": "l", "part": 1.5}])"),
         "HubState.recent[0] > Line.part: expected a whole number in range"},
        {"partPastDoublePrecision", state(R"(, "recent": [{"id": "l", "part": 9007199254740993}])"), "ok"},
        {"largestIntegerPart", state(R"(, "recent": [{"id": "l", "part": 9223372036854775807}])"),
         "HubState.recent[0] > Line.part: expected a whole number in range"},
        {"recentNotAList", state(R"(, "recent": {})"), "HubState.recent: expected a list"},
        {"array", "[]", "HubState: expected an object"},
        {"notJson", "{", "Body: not JSON"},
        {"invalidUtf8", state(", \"you\": \"\xC3\""), "Body: not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeDisagreement<HubState>(c.body).toStdString(), "");
        try {
            JsonReader::decodeBody<HubState>(c.body, "Body");
            EXPECT_STREQ("ok", c.expected);
        } catch (const DecodeError& error) {
            EXPECT_EQ(QString(error.path() + u": "_s + error.problem()).toStdString(), c.expected);
        }
    }
}
