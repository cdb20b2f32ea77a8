#include "platform/TextHelpers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

std::vector<char32_t> codePointsOf(const QString& text)
{
    std::vector<char32_t> result;
    for (const char32_t codePoint : CodePoints(text))
        result.push_back(codePoint);
    return result;
}

QString withUnits(std::initializer_list<char16_t> units)
{
    QString text;
    for (const char16_t unit : units)
        text.append(QChar(unit));
    return text;
}

} // namespace

TEST(CodePoints, surrogatePairsAreOneCodePointAndLoneSurrogatesReadAsReplacement)
{
    struct Case {
        const char* name;
        QString text;
        std::vector<char32_t> expected;
    };
    const Case cases[] = {
        {"empty", QString(), {}},
        {"pairBetweenLetters", u"a\U0001F600b"_s, {U'a', U'\U0001F600', U'b'}},
        {"loneHighAtEnd", withUnits({u'a', 0xD83D}), {U'a', ReplacementCharacter}},
        {"loneLowAtStart", withUnits({0xDE00, u'a'}), {ReplacementCharacter, U'a'}},
        {"highBeforeLetter", withUnits({0xD83D, u'x'}), {ReplacementCharacter, U'x'}},
        {"lowBeforeHigh", withUnits({0xDE00, 0xD83D}), {ReplacementCharacter, ReplacementCharacter}},
        {"twoHighsThenLow", withUnits({0xD83D, 0xD83D, 0xDE00}), {ReplacementCharacter, U'\U0001F600'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codePointsOf(c.text), c.expected);
    }
}

TEST(CodePoints, iteratorReportsOffsetAndWidthInCodeUnits)
{
    const QString text = u"a\U0001F600b"_s;
    const CodePoints codePoints(text);
    auto it = codePoints.begin();
    EXPECT_EQ(it.offset(), 0);
    EXPECT_EQ(it.width(), 1);
    ++it;
    EXPECT_EQ(it.offset(), 1);
    EXPECT_EQ(it.width(), 2);
    ++it;
    EXPECT_EQ(it.offset(), 3);
    ++it;
    EXPECT_EQ(it, codePoints.end());
}

TEST(CodePoints, appendCodePointRoundTrips)
{
    QString text;
    for (const char32_t codePoint : {U'a', U'\u00E9', U'\uFFFF', U'\U00010000', U'\U0001F600', U'\U0010FFFF'})
        appendCodePoint(text, codePoint);
    EXPECT_EQ(text, u"a\u00E9\uFFFF\U00010000\U0001F600\U0010FFFF"_s);
    EXPECT_EQ(codePointsOf(text),
        (std::vector<char32_t>{U'a', U'\u00E9', U'\uFFFF', U'\U00010000', U'\U0001F600', U'\U0010FFFF'}));
}

TEST(TextHelpers, propertiesFollowTheUnicodeTables)
{
    using Property = bool (*)(char32_t);
    struct Case {
        const char* name;
        Property property;
        std::vector<char32_t> holds;
        std::vector<char32_t> fails;
    };
    const Case cases[] = {
        {"defaultIgnorable", isDefaultIgnorable,
            {U'\u00AD', U'\u034F', U'\u115F', U'\u200B', U'\u200D', U'\u2060', U'\uFE0F', U'\uFEFF', U'\U000E0001',
                U'\U000E0100'},
            {U'a', U' ', U'\u0007', U'\u00A0', U'\u0301', U'\U0001F600'}},
        {"alphabetic", isAlphabetic, {U'a', U'\u00E9', U'\u05D0', U'\u4E2D', U'\U0001D400'},
            {U'1', U'_', U' ', U'\u0301', U'\U0001F600'}},
        {"numericType", hasNumericType, {U'7', U'\u00BD', U'\u0663', U'\u2167', U'\U0001D7CE'},
            {U'x', U'-', U' '}},
        {"controlOrFormat", isControlOrFormat,
            {U'\u0000', U'\u0007', U'\u001F', U'\u007F', U'\u0085', U'\u00AD', U'\u200E', U'\u202E', U'\uFEFF',
                U'\U000E0001'},
            {U'a', U' ', U'\u2028', U'\u034F', U'\uFE0F', U'\U0001F600'}},
        {"alphanumeric", isAlphanumeric, {U'a', U'Z', U'5', U'\u0301', U'\u00BD', U'\u0663', U'\u4E2D', U'\U0001D7CE'},
            {U'_', U'-', U'.', U'~', U' ', U'\u00A0', U'\U0001F600'}},
        {"whiteSpace", isWhiteSpace,
            {U' ', U'\t', U'\n', U'\u000B', U'\u000C', U'\r', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'},
            {U'a', U'\u200B', U'\u180E', U'\uFEFF', U'\u0007'}},
        {"horizontalWhiteSpace", isHorizontalWhiteSpace,
            {U' ', U'\t', U'\u00A0', U'\u1680', U'\u2007', U'\u202F', U'\u205F', U'\u3000'},
            {U'\n', U'\r', U'\u000B', U'\u0085', U'\u2028', U'\u2029', U'\u200B', U'a'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char32_t codePoint : c.holds)
            EXPECT_TRUE(c.property(codePoint)) << std::hex << uint32_t(codePoint);
        for (const char32_t codePoint : c.fails)
            EXPECT_FALSE(c.property(codePoint)) << std::hex << uint32_t(codePoint);
    }
}

TEST(TextHelpers, trimsRemoveTheirOwnSetFromBothEndsOnly)
{
    struct Case {
        const char* name;
        QString text;
        QString whiteSpace;
        QString whiteSpaceAndNewlines;
    };
    const Case cases[] = {
        {"empty", QString(), QString(), QString()},
        {"onlySpaces", u" \t\u00A0"_s, QString(), QString()},
        {"spacesAndTabs", u"\t a b \u3000"_s, u"a b"_s, u"a b"_s},
        {"lineBreaksStopTheWhiteSpaceTrim", u"\n a \r\n"_s, u"\n a \r\n"_s, u"a"_s},
        {"separatorsAndNextLine", u"\u2028\u0085a\u2029"_s, u"\u2028\u0085a\u2029"_s, u"a"_s},
        {"innerSpacesStay", u" a \n b "_s, u"a \n b"_s, u"a \n b"_s},
        {"zeroWidthSpaceIsNotWhiteSpace", u"\u200Ba\u200B"_s, u"\u200Ba\u200B"_s, u"\u200Ba\u200B"_s},
        {"astralEdgesStay", u" \U0001F600 "_s, u"\U0001F600"_s, u"\U0001F600"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimmedWhiteSpace(c.text), c.whiteSpace);
        EXPECT_EQ(trimmedWhiteSpaceAndNewlines(c.text), c.whiteSpaceAndNewlines);
    }
}

TEST(TextHelpers, trimmedNonEmptyGivesNoneForAbsentOrBlankText)
{
    EXPECT_EQ(trimmedNonEmpty(std::nullopt), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(u""_s), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(u" \n\t\u2028"_s), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(u"\n a b \r\n"_s), u"a b"_s);
}

TEST(TextHelpers, capitalizedWordsStartAfterWhiteSpaceOrPunctuation)
{
    struct Case {
        const char* name;
        QString text;
        QString capitalized;
    };
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"twoLowerCaseWords", u"warm amber"_s, u"Warm Amber"_s},
        {"otherLettersLowered", u"mIREL oNE"_s, u"Mirel One"_s},
        {"punctuationStartsWords", u"en_us-amy.v2(low)"_s, u"En_Us-Amy.V2(Low)"_s},
        {"digitsDoNotStartWords", u"v2voice 3rd"_s, u"V2voice 3rd"_s},
        {"symbolsDoNotStartWords", u"a+b"_s, u"A+b"_s},
        {"controlsDoNotStartWords", u"a\u0007b"_s, u"A\u0007b"_s},
        {"lineBreaksAndTabs", u"a\nb\tc"_s, u"A\nB\tC"_s},
        {"apostrophe", u"o'neil"_s, u"O'Neil"_s},
        {"accentedLetters", u"éLODIE ÅSE"_s, u"Élodie Åse"_s},
        // Title case, one code point to one: the digraph and the sharp s keep their count.
        {"titleCaseDigraph", u"\u01C6ogo"_s, u"\u01C5ogo"_s},
        {"sharpS", u"ßtraße"_s, u"ßtraße"_s},
        {"astral", u"\U00010428x"_s, u"\U00010400x"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(capitalizedWords(c.text), c.capitalized);
    }
}

TEST(TextHelpers, graphemesCountAndCutWholeClusters)
{
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    const QString flag = u"\U0001F1E9\U0001F1EA"_s;
    struct Case {
        const char* name;
        QString text;
        qsizetype count;
        qsizetype cut;
        QString prefix;
        QString suffix;
    };
    const Case cases[] = {
        {"empty", QString(), 0, 3, QString(), QString()},
        {"combiningMark", u"e\u0301tc"_s, 3, 1, u"e\u0301"_s, u"c"_s},
        {"joinedEmojiIsOne", family + u"x"_s, 2, 1, family, u"x"_s},
        {"flagIsOne", flag + flag, 2, 1, flag, flag},
        {"crlfIsOne", u"\r\nab"_s, 3, 1, u"\r\n"_s, u"b"_s},
        {"surrogatePairNeverSplit", u"\U0001F600\U0001F600"_s, 2, 1, u"\U0001F600"_s, u"\U0001F600"_s},
        {"shorterTextIsWhole", u"abc"_s, 3, 256, u"abc"_s, u"abc"_s},
        {"exactLength", u"abc"_s, 3, 3, u"abc"_s, u"abc"_s},
        {"zeroCut", u"abc"_s, 3, 0, QString(), QString()},
        {"markStaysWithItsBase", u"ae\u0301"_s, 2, 1, u"a"_s, u"e\u0301"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graphemeCount(c.text), c.count);
        EXPECT_EQ(graphemePrefix(c.text, c.cut), c.prefix);
        EXPECT_EQ(graphemeSuffix(c.text, c.cut), c.suffix);
    }
}

TEST(TextHelpers, graphemePrefixOfLongTextKeepsTheFirstClusters)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += u"e\u0301"_s;
    const QString prefix = graphemePrefix(text, 256);
    EXPECT_EQ(graphemeCount(prefix), 256);
    EXPECT_EQ(prefix.size(), 512);
    EXPECT_TRUE(text.startsWith(prefix));

    // Clusters longer than the few units looked at first are still taken whole.
    const QString longCluster = u"e"_s + QString(40, QChar(0x0301));
    EXPECT_EQ(graphemePrefix(u"a"_s + longCluster + u"b"_s, 2), u"a"_s + longCluster);
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    EXPECT_EQ(graphemePrefix(u"ae\u0301\u0301\u0301\u0301\u0301\u0301"_s + family + u"z"_s, 3),
              u"ae\u0301\u0301\u0301\u0301\u0301\u0301"_s + family);
}

TEST(TextHelpers, loneSurrogatesNeitherCrashNorVanish)
{
    const QString text = withUnits({0xD83D, u'a', 0xDE00});
    EXPECT_EQ(graphemeCount(text), 3);
    EXPECT_EQ(graphemePrefix(text, 1).size(), 1);
    EXPECT_EQ(trimmedWhiteSpaceAndNewlines(text), text);
}
