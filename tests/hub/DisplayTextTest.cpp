#include "hub/DisplayText.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString withUnits(const QString& before, char16_t unit, const QString& after)
{
    return before + QChar(unit) + after;
}

} // namespace

TEST(DisplayText, sanitizedDisplayTextTurnsBreaksIntoSpacesAndDropsInvisibles)
{
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"tabBetweenWords", u"a\tb"_s, u"a b"_s},
        {"crlfIsTwoSpaces", u"a\r\nb"_s, u"a  b"_s},
        {"everyLineBreakKind", u"1\u000B2\u000C3\u00854\u20285\u20296"_s, u"1 2 3 4 5 6"_s},
        {"softHyphen", u"co\u00ADop"_s, u"coop"_s},
        {"zeroWidthSpace", u"a\u200Bb"_s, u"ab"_s},
        {"byteOrderMark", u"\uFEFFhello"_s, u"hello"_s},
        {"bellAndDelete", u"a\u0007b\u007Fc"_s, u"abc"_s},
        {"otherControls", u"\u0000a\u001B[31m\u0080b\u009F"_s, u"a[31mb"_s},
        {"bidiOverrides", u"abc\u202Eevil\u202C\u2066x\u2069\u200E"_s, u"abcevilx"_s},
        {"joinedEmojiFallsApart", u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s,
            u"\U0001F468\U0001F469\U0001F467"_s},
        {"emojiVariationSelector", u"\u2764\uFE0F"_s, u"\u2764"_s},
        {"astralFormatAndIgnorables", u"a\U000E0001b\U000E0041c\U0001D173d"_s, u"abcd"_s},
        {"hangulFillerIsIgnorable", u"\u3164a"_s, u"a"_s},
        {"plainTextUnchanged", u"Caf\u00E9 \u4E2D\u6587 \U0001F600 \u05E9\u05DC\u05D5\u05DD \u0928\u092E\u0938\u094D\u0924\u0947"_s,
            u"Caf\u00E9 \u4E2D\u6587 \U0001F600 \u05E9\u05DC\u05D5\u05DD \u0928\u092E\u0938\u094D\u0924\u0947"_s},
        {"combiningMarksStay", u"e\u0301"_s, u"e\u0301"_s},
        {"noTrimmingOrCollapsing", u"  a   b  "_s, u"  a   b  "_s},
        {"noBreakSpaceStays", u"a\u00A0b"_s, u"a\u00A0b"_s},
        {"loneSurrogateBecomesReplacement", withUnits(u"a"_s, 0xD800, u"b"_s), u"a\uFFFDb"_s},
        {"loneLowSurrogateAtEnd", withUnits(u"a\n"_s, 0xDC00, QString()), u"a \uFFFD"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitizedDisplayText(c.text), c.expected);
    }
}

TEST(DisplayText, sanitizedDisplayLinesKeepsLineFeeds)
{
    EXPECT_EQ(sanitizedDisplayLines(u"one\n\nthree"_s), u"one\n\nthree"_s);
    EXPECT_EQ(sanitizedDisplayLines(u"a\tb\nc\u200Bd\r\n"_s), u"a b\ncd \n"_s);
    EXPECT_EQ(sanitizedDisplayLines(u"\n"_s), u"\n"_s);
    EXPECT_EQ(sanitizedDisplayLines(QString()), QString());
}

// A command to allow is reviewed as it will run: what would be dropped is written out instead, so
// an override cannot turn "rm -rf" around and a zero-width space cannot hide in a name.
TEST(DisplayText, revealedDisplayLinesWritesOutWhatCleaningWouldDrop)
{
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"plainCommandUnchanged", u"ls -la ~/src"_s, u"ls -la ~/src"_s},
        {"overrideInsideRmRf", u"rm -rf \u202E/ fdp\u202C"_s, u"rm -rf \\u{202E}/ fdp\\u{202C}"_s},
        {"isolatesAndMarks", u"a\u2066b\u2069\u200Ec"_s, u"a\\u{2066}b\\u{2069}\\u{200E}c"_s},
        {"zeroWidthSpace", u"cu\u200Brl"_s, u"cu\\u{200B}rl"_s},
        {"escapeAndBell", u"\u001B[31mred\u0007"_s, u"\\u{001B}[31mred\\u{0007}"_s},
        {"astralTag", u"x\U000E0041"_s, u"x\\u{E0041}"_s},
        {"lineFeedsStay", u"one\ntwo\n\nfour"_s, u"one\ntwo\n\nfour"_s},
        {"breaksAndTabsAreSpaces", u"a\tb\r\nc\u2028d"_s, u"a b \nc d"_s},
        {"loneSurrogate", withUnits(u"a"_s, 0xD800, u"b"_s), u"a\uFFFDb"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(revealedDisplayLines(c.text), c.expected);
        EXPECT_EQ(sanitizedDisplayLines(revealedDisplayLines(c.text)), revealedDisplayLines(c.text))
            << "nothing left for the sheet's own cleaning to drop";
    }
}

TEST(DisplayText, terminalTextLosesItsSequencesThenIsCleaned)
{
    EXPECT_EQ(sanitizedTerminalText(u"\u001B[1;31mFailed\u001B[0m: no\tspace"_s), u"Failed: no space"_s);
    EXPECT_EQ(sanitizedTerminalText(u"keep [31m and \u001B alone"_s), u"keep [31m and  alone"_s);
    EXPECT_EQ(sanitizedTerminalText(u"a\u202Eb"_s), u"ab"_s);
}

TEST(DisplayText, cleanTextChecks)
{
    struct Case {
        const char* name;
        QString text;
        bool clean;
    };
    const Case cases[] = {
        {"empty", QString(), false},
        {"spacesOnly", u"   "_s, false},
        {"noBreakSpacesOnly", u"\u00A0\u3000"_s, false},
        {"lineFeed", u"a\nb"_s, false},
        {"tab", u"a\tb"_s, false},
        {"trailingLineFeed", u"a\n"_s, false},
        {"droppedCharacter", u"a\u200Bb"_s, false},
        {"loneSurrogate", withUnits(u"a"_s, 0xD800, QString()), false},
        {"leadingAndTrailingSpaces", u" hello "_s, true},
        {"ordinary", u"Caf\u00E9 \U0001F600"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isCleanDisplayText(c.text), c.clean);
        EXPECT_EQ(isCleanBoundedDisplayText(c.text), c.clean);
    }
}

TEST(DisplayText, boundedCleanTextIsAtMost4096Utf8Bytes)
{
    EXPECT_TRUE(isCleanBoundedDisplayText(QString(4096, u'a')));
    EXPECT_FALSE(isCleanBoundedDisplayText(QString(4097, u'a')));
    // 1,365 three-byte characters are 4,095 bytes: one more ASCII letter fits, a two-byte letter doesn't.
    const QString threeByteText(1365, QChar(0x4E2D));
    EXPECT_TRUE(isCleanBoundedDisplayText(threeByteText + u'a'));
    EXPECT_FALSE(isCleanBoundedDisplayText(threeByteText + u'\u00E9'));
}

TEST(DisplayText, shellCommandsByTheirOperators)
{
    struct Case {
        const char* name;
        QString text;
        bool looksLikeCommand;
    };
    const Case cases[] = {
        {"andAnd", u"make && make install"_s, true},
        {"commandSubstitution", u"echo $(whoami)"_s, true},
        {"redirect", u"ls > out.txt"_s, true},
        {"input", u"sort < names"_s, true},
        {"pipe", u"ps aux | grep x"_s, true},
        {"semicolon", u"cd /tmp; ls"_s, true},
        {"backtick", u"echo `date`"_s, true},
        {"singleAmpersand", u"Tom & Jerry"_s, false},
        {"dollarWithoutParenthesis", u"costs $5 (roughly)"_s, false},
        {"sentence", u"Please run the tests again, then tell me."_s, false},
        {"fullWidthLookalikes", u"a\uFF1Bb\uFF5Cc\uFF1Ed"_s, false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looksLikeShellCommand(c.text), c.looksLikeCommand);
    }
}
