/*
 * Checks how inline Markdown becomes styled text and how the results are cached. styledInline()
 * turns a string and a base style into a list of runs, joining neighbours of equal style, so the
 * expected lists must hold joined runs too. cachedStyledInline() gives the same result and stores
 * it under an InlineCacheKey, while cachedInline() and storeInline() reach that cache directly.
 * The cache outlives a single test, so the tests that look into it build their texts from a fresh
 * UUID.
 */
#include "content/MacMarkdownInline.h"
#include "content/MacMarkdownParser.h"

#include "MarkdownPrinting.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr RgbaColour Ink = RgbaColour::fromRgb8(0x25, 0x1F, 0x2A);
constexpr RgbaColour CodeWash = RgbaColour::fromRgb8(0x25, 0x1F, 0x2A, 0x16);
constexpr RgbaColour Accent = RgbaColour::fromRgb8(0x5B, 0x6B, 0x00);

// The default size must stay equal to the 13 written into the run helpers below, or no expected
// run would match.
MacInlineStyle baseStyle(double size = 13)
{
    return {Ink, CodeWash, Accent, size, MacFontWeight::regular};
}

// The base of the expected runs. Of the four flags written here, the two in the font are set by
// codeRun and italic, the last two by link and struck.
MacStyledRun plain(const QString& text, MacFontWeight weight = MacFontWeight::regular)
{
    return {text, {13, weight, false, false}, Ink, std::nullopt, false, false};
}

MacStyledRun bold(const QString& text)
{
    return plain(text, MacFontWeight::semibold);
}

// The text must include the space that the parser adds on each side of a code span. The default
// size is 13 - 1.1 = 11.9.
MacStyledRun codeRun(const QString& text, double size = 13 - 1.1)
{
    return {text, {size, MacFontWeight::medium, true, false}, Ink, CodeWash, false, false};
}

// Holds the label only; the target has no place in a run.
MacStyledRun link(const QString& text)
{
    return {text, {13, MacFontWeight::medium, false, false}, Accent, std::nullopt, true, false};
}

MacStyledRun italic(const QString& text, MacFontWeight weight = MacFontWeight::regular)
{
    return {text, {13, weight, false, true}, Ink, std::nullopt, false, false};
}

// Struck text is also faded to three quarters of the opacity of the ink.
MacStyledRun struck(const QString& text)
{
    return {text, {13, MacFontWeight::regular, false, false}, Ink.withOpacity(0.75), std::nullopt, false, true};
}

struct InlineCase {
    const char* name;
    QString text;
    MacStyledText expected;
};

void expectStyles(const QList<InlineCase>& cases)
{
    for (const InlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacMarkdownParser::styledInline(c.text, baseStyle()), c.expected);
    }
}

TEST(MacMarkdownInline, resolvesEscapesOnlyForTheEscapeSet)
{
    // An escaped opener opens nothing, so the star that would have closed it stays as text as
    // well: \*a* gives *a*. Before a character outside the set, such as q or a bar, the backslash
    // itself is kept.
    expectStyles({
        {"empty", u""_s, {}},
        {"escapedStar", u"a \\* b"_s, {plain(u"a * b"_s)}},
        {"everyEscapable", u"\\\\\\`\\*\\_\\{\\}\\[\\]\\(\\)\\#\\+\\-\\.\\!\\~"_s, {plain(u"\\`*_{}[]()#+-.!~"_s)}},
        {"otherCharacterKeepsBackslash", u"\\q \\|"_s, {plain(u"\\q \\|"_s)}},
        {"backslashAtEnd", u"a\\"_s, {plain(u"a\\"_s)}},
        {"escapedOpenersStayLiteral", u"\\*a* \\[x](y) \\`c`"_s, {plain(u"*a* [x](y) `c`"_s)}},
    });
}

TEST(MacMarkdownInline, stylesCodeSpans)
{
    // A span closes only at a run of backticks as long as its opener. In a`b``c`` the single one
    // finds no partner and stays, then the pair encloses c. One space is added on each side even
    // if the content has its own, so "` a `" ends up with two at both ends.
    expectStyles({
        {"paddedWithSpaces", u"x `code` y"_s, {plain(u"x "_s), codeRun(u" code "_s), plain(u" y"_s)}},
        {"longerRunHoldsShorter", u"``a`b``"_s, {codeRun(u" a`b "_s)}},
        {"unmatchedRunStaysLiteral", u"a`b``c``"_s, {plain(u"a`b"_s), codeRun(u" c "_s)}},
        {"loneRunsStayLiteral", u"a ` b `` c"_s, {plain(u"a ` b `` c"_s)}},
        {"spacesInsideKept", u"` a ` b"_s, {codeRun(u"  a  "_s), plain(u" b"_s)}},
        {"contentUntouched", u"` \\*a* [x](y) `"_s, {codeRun(u"  \\*a* [x](y)  "_s)}},
        {"mayCrossLines", u"`a\nb`"_s, {codeRun(u" a\nb "_s)}},
    });
}

TEST(MacMarkdownInline, codeFontShrinksToAFloor)
{
    const auto codeSizeAt = [](double base) {
        const MacStyledText styled = MacMarkdownParser::styledInline(u"`c`"_s, baseStyle(base));
        // value(0) yields an empty run if nothing was styled, so a failure shows as a wrong size
        // and not as a crash.
        return styled.runs().value(0).font.size;
    };
    // 11 - 1.1 would be 9.9, below the floor of 10.5. The next two sizes stay above it, 13.9 and
    // 11.7.
    EXPECT_DOUBLE_EQ(codeSizeAt(11), 10.5);
    EXPECT_DOUBLE_EQ(codeSizeAt(15), 15 - 1.1);
    EXPECT_DOUBLE_EQ(codeSizeAt(12.8), 12.8 - 1.1);
}

TEST(MacMarkdownInline, stylesLinksWithoutTargets)
{
    // The label is not styled again, so stars and backticks in it stay visible. If the target
    // holds a space or the closing parenthesis is missing, the whole construct remains text.
    expectStyles({
        {"labelOnly", u"see [docs](/guide)."_s, {plain(u"see "_s), link(u"docs"_s), plain(u"."_s)}},
        {"labelAsWritten", u"[*a* `b`](c)"_s, {link(u"*a* `b`"_s)}},
        {"spaceInTargetIsLiteral", u"[a](b c)"_s, {plain(u"[a](b c)"_s)}},
        {"unclosedIsLiteral", u"[a](b"_s, {plain(u"[a](b"_s)}},
    });
}

TEST(MacMarkdownInline, stylesBoldAgainInSemibold)
{
    // The content of bold text goes through the styling once more with a semibold base, which
    // reaches italic and struck text but leaves code and links at medium. Double underscores do
    // not open after a letter, digit or mark, nor close before a letter: in __a__b__ the middle
    // pair is skipped and the last one closes. Without its closing pair, **a* falls back to an
    // italic from the first star, with the second as content.
    expectStyles({
        {"codeInsideBold", u"**bold `c`**"_s, {bold(u"bold "_s), codeRun(u" c "_s)}},
        {"linkAndItalicInside", u"**see [a](b) *c* ~~d~~**"_s,
         {bold(u"see "_s), link(u"a"_s), bold(u" "_s), italic(u"c"_s, MacFontWeight::semibold), bold(u" "_s),
          {u"d"_s, {13, MacFontWeight::semibold, false, false}, Ink.withOpacity(0.75), std::nullopt, false, true}}},
        {"spacesInside", u"** a **"_s, {bold(u" a "_s)}},
        {"escapeInside", u"**a\\*b**"_s, {bold(u"a*b"_s)}},
        {"unclosedFallsToItalic", u"**a*"_s, {italic(u"*a"_s)}},
        {"unclosedIsLiteral", u"**a"_s, {plain(u"**a"_s)}},
        {"dunderAtLineStart", u"__init__"_s, {bold(u"init"_s)}},
        {"underscoresInWordsStay", u"snake_case_name foo__bar"_s, {plain(u"snake_case_name foo__bar"_s)}},
        // The first underscore stays, so the second opens only an italic.
        {"dunderAfterLetterNeverOpens", u"x__init__ y"_s, {plain(u"x_"_s), italic(u"init"_s), plain(u"_ y"_s)}},
        {"dunderAfterDigitNeverOpens", u"v2__init__ y"_s, {plain(u"v2_"_s), italic(u"init"_s), plain(u"_ y"_s)}},
        {"afterOtherNumeralsAndMarks", u"\u0663_x_ e\u0301_y_"_s, {plain(u"\u0663_x_ e\u0301_y_"_s)}},
        {"adjacentBoldJoins", u"**a**__b__"_s, {bold(u"ab"_s)}},
        {"closerBeforeLetterSkipped", u"__a__b__ c"_s, {bold(u"a__b"_s), plain(u" c"_s)}},
        // A code span closing the bold text and one right after it share a style: one run.
        {"codeSpansMeetAcrossTheCloser", u"__`a`__`b`"_s, {codeRun(u" a  b "_s)}},
    });
}

TEST(MacMarkdownInline, stylesItalicAndStrikethrough)
{
    // An opener must not stand before a space, nor a closer after one. Stars work inside a word,
    // underscores do not: a*b*c has an italic b, while _b_c stays text. Italic content is taken as
    // written, unlike bold. A combining mark merges with the star before it into one character,
    // which then is no delimiter.
    expectStyles({
        {"italicThenPlain", u"*a*b"_s, {italic(u"a"_s), plain(u"b"_s)}},
        {"openerBeforeSpace", u"* a*"_s, {plain(u"* a*"_s)}},
        {"closerAfterSpace", u"*a *"_s, {plain(u"*a *"_s)}},
        {"insideAWord", u"a*b*c"_s, {plain(u"a"_s), italic(u"b"_s), plain(u"c"_s)}},
        {"contentAsWritten", u"*[a](b) `c`*"_s, {italic(u"[a](b) `c`"_s)}},
        {"underscores", u"_a_ and _b_c"_s, {italic(u"a"_s), plain(u" and _b_c"_s)}},
        {"struck", u"~~gone~~"_s, {struck(u"gone"_s)}},
        {"fourTildes", u"~~~~"_s, {plain(u"~~~~"_s)}},
        {"unclosedStrike", u"~~a"_s, {plain(u"~~a"_s)}},
        {"singleTilde", u"~a~"_s, {plain(u"~a~"_s)}},
        {"combiningMarkHidesDelimiter", u"*\u0301a*"_s, {plain(u"*\u0301a*"_s)}},
    });
}

TEST(MacMarkdownInline, keepsDelimitersToTheirLine)
{
    // Code spans may cross a line break, but these delimiters may not. In the last case the search
    // for a closer fails on one line, and that failure must not be remembered on the next, where
    // *b* and **d** do close.
    expectStyles({
        {"italicAcrossLines", u"*a\nb*"_s, {plain(u"*a\nb*"_s)}},
        {"boldAcrossLines", u"**a\nb**"_s, {plain(u"**a\nb**"_s)}},
        {"strikeAcrossLines", u"~~a\nb~~"_s, {plain(u"~~a\nb~~"_s)}},
        {"memoClearsAtLineBreak", u"*a\n*b* **c\n**d**"_s,
         {plain(u"*a\n"_s), italic(u"b"_s), plain(u" **c\n"_s), bold(u"d"_s)}},
    });
}

TEST(MacMarkdownInline, keysCacheBySizeTenthsWeightThemeAndColours)
{
    using MacMarkdownParser::InlineCacheKey;
    // 142.5 rounds away from zero, in both directions.
    EXPECT_EQ(MacMarkdownParser::fontSizeTenths(14.25), 143);
    EXPECT_EQ(MacMarkdownParser::fontSizeTenths(-14.25), -143);
    const InlineCacheKey key = InlineCacheKey::of(u"a"_s, baseStyle(14.24), false, u"#E1FF42"_s, true);
    // 14.24 and 14.2 both come to 142 tenths, so they share an entry although the sizes differ.
    EXPECT_EQ(key, InlineCacheKey::of(u"a"_s, baseStyle(14.2), false, u"#E1FF42"_s, true));
    // Equal keys must hash alike, or a lookup would miss the stored entry.
    EXPECT_EQ(qHash(key), qHash(InlineCacheKey::of(u"a"_s, baseStyle(14.2), false, u"#E1FF42"_s, true)));
    // From here on one input differs at a time, and each must lead to a key of its own. Otherwise
    // text styled for one setting would be shown under another.
    EXPECT_NE(key, InlineCacheKey::of(u"a"_s, baseStyle(14.24), false, u"#000000"_s, true));
    EXPECT_NE(key, InlineCacheKey::of(u"a"_s, baseStyle(14.24), true, u"#E1FF42"_s, true));
    EXPECT_NE(key, InlineCacheKey::of(u"a"_s, baseStyle(14.24), false, u"#E1FF42"_s, false));
    MacInlineStyle otherLink = baseStyle(14.24);
    otherLink.linkColor = Ink;
    EXPECT_NE(key, InlineCacheKey::of(u"a"_s, otherLink, false, u"#E1FF42"_s, true));
}

TEST(MacMarkdownInline, tagsEveryWeight)
{
    const QList<MacFontWeight> weights = {MacFontWeight::ultraLight, MacFontWeight::thin,     MacFontWeight::light,
                                          MacFontWeight::regular,    MacFontWeight::medium,   MacFontWeight::semibold,
                                          MacFontWeight::bold,       MacFontWeight::heavy,    MacFontWeight::black};
    // Expects the tags 1 to 9 in order from the lightest weight to the heaviest.
    for (qsizetype i = 0; i < weights.size(); ++i)
        EXPECT_EQ(MacMarkdownParser::fontWeightTag(weights[i]), i + 1);
    // A value outside the enumeration gets 0, which none of the nine weights uses.
    EXPECT_EQ(MacMarkdownParser::fontWeightTag(MacFontWeight(42)), 0);
}

TEST(MacMarkdownInline, cachedStylingStoresUnderTheKey)
{
    // The new UUID makes sure that no earlier run of this or another test has left an entry for
    // the text.
    const QString source = u"**%1**"_s.arg(QUuid::createUuid().toString());
    const MacStyledText styled = MacMarkdownParser::cachedStyledInline(source, baseStyle(14.24), false, u"#E1FF42"_s, true);
    EXPECT_EQ(styled, MacMarkdownParser::styledInline(source, baseStyle(14.24)));
    using MacMarkdownParser::InlineCacheKey;
    // Looks up with 14.2 what was stored with 14.24, so the entry must have been filed by tenths.
    EXPECT_EQ(MacMarkdownParser::cachedInline(InlineCacheKey::of(source, baseStyle(14.2), false, u"#E1FF42"_s, true)),
              styled);
    EXPECT_FALSE(MacMarkdownParser::cachedInline(InlineCacheKey::of(source, baseStyle(14.2), false, u"#000000"_s, true)));
}

// Keys older than this test's, left by other tests, go before any of its own.
TEST(MacMarkdownInline, inlineCacheEvictsTheLeastRecentlyUsed)
{
    using MacMarkdownParser::InlineCacheKey;
    const QString prefix = QUuid::createUuid().toString();
    const auto key = [&](int i) { return InlineCacheKey::of(prefix + QString::number(i), baseStyle(), false, {}, true); };
    // Stores one entry more than the 512 that the cache holds, so the first one, key 0, has to go.
    for (int i = 0; i < 513; ++i)
        MacMarkdownParser::storeInline(key(i), {plain(QString::number(i))});
    EXPECT_FALSE(MacMarkdownParser::cachedInline(key(0)));
    EXPECT_EQ(MacMarkdownParser::cachedInline(key(1)), (MacStyledText{plain(u"1"_s)}));
    // A hit also renews its entry, so after this loop the keys run from 1, the oldest, to 512.
    // Changing the order of these lookups would change which key is evicted below.
    for (int i = 2; i < 513; ++i)
        EXPECT_TRUE(MacMarkdownParser::cachedInline(key(i))) << i;

    // Key 1 was looked up first, so it is the oldest now; a fresh hit protects it.
    EXPECT_TRUE(MacMarkdownParser::cachedInline(key(1)));
    // The cache is full, so one entry must make room. Since key 1 has just been renewed, that is
    // key 2.
    MacMarkdownParser::storeInline(key(513), {plain(u"513"_s)});
    EXPECT_TRUE(MacMarkdownParser::cachedInline(key(1)));
    EXPECT_FALSE(MacMarkdownParser::cachedInline(key(2)));
}

}  // namespace
