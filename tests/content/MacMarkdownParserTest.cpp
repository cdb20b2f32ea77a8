/*
 * Checks how Markdown text is split into blocks and which links are found in it. parseBlocks()
 * does the work line by line and returns headings, paragraphs, code, lists, quotes, tables and
 * rules in their order. blocks() gives the same list through a cache. links() takes the text,
 * linksIn() blocks already parsed, and both return the distinct links. Inline marks are left in
 * the text of the blocks, as styling them is a separate step.
 */
#include "content/MacMarkdownParser.h"

#include "MarkdownPrinting.h"

#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Block = MacMarkdownBlock;
using Blocks = QList<MacMarkdownBlock>;

// As in the other helpers, the inner value decides which kind of block is held, and the outer
// braces make the block.
Block heading(int level, const QString& text)
{
    return {Block::Heading{level, text}};
}

Block paragraph(const QString& text)
{
    return {Block::Paragraph{text}};
}

// No language at all is different from an empty one; a fence with nothing but blanks after it is
// expected to give none.
Block code(std::optional<QString> language, const QString& text)
{
    return {Block::CodeBlock{std::move(language), text}};
}

Block bullets(const QList<MacMarkdownListItem>& items)
{
    return {Block::BulletList{items}};
}

// Each item carries its own number, because the numbers are kept as written and not counted up.
Block numbered(const QList<MacMarkdownNumberedItem>& items)
{
    return {Block::NumberedList{items}};
}

Block quote(const QStringList& lines)
{
    return {Block::Blockquote{lines}};
}

// Each row must have as many cells as there are headers, since the parser pads and cuts rows to
// that width.
Block table(const QStringList& headers, const QList<QStringList>& rows)
{
    return {Block::Table{headers, rows}};
}

Block rule()
{
    return {Block::Rule{}};
}

struct BlockCase {
    const char* name;
    QString text;
    Blocks expected;
};

// Goes through parseBlocks() and not blocks(), so the cache has no part in these cases.
void expectBlocks(const QList<BlockCase>& cases)
{
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacMarkdownParser::parseBlocks(c.text), c.expected);
    }
}

TEST(MacMarkdownParser, splitsLinesAtEveryLineBreakForm)
{
    // A CR followed by LF is one break and a lone CR is one too. So a\r\r\nb has two breaks with
    // an empty line between them, which makes two paragraphs. A line holding just the wide space
    // U+3000 counts as blank.
    expectBlocks({
        {"empty", u""_s, {}},
        {"blankLinesOnly", u"  \n\t\n\u3000"_s, {}},
        {"crLf", u"a\r\nb"_s, {paragraph(u"a\nb"_s)}},
        {"loneCr", u"a\rb"_s, {paragraph(u"a\nb"_s)}},
        {"crBeforeCrLf", u"a\r\r\nb"_s, {paragraph(u"a"_s), paragraph(u"b"_s)}},
        {"finalLineBreak", u"a\n"_s, {paragraph(u"a"_s)}},
        {"blankLineSeparates", u"a\n\nb"_s, {paragraph(u"a"_s), paragraph(u"b"_s)}},
    });
}

TEST(MacMarkdownParser, readsFencedCodeBlocks)
{
    // A closer needs the character of the opener, at least its length, at most three spaces before
    // it and only blanks after it. So ``` cannot close ````, and "``` x" is a line of code.
    // Without a closer the rest of the text is code, including the empty line after the last
    // break, which is why "  b\n" keeps its line break.
    expectBlocks({
        {"languageIsFirstWord", u"``` demo title\nx\n```"_s, {code(u"demo"_s, u"x"_s)}},
        {"emptyInfoHasNoLanguage", u"```   \nx\n```"_s, {code(std::nullopt, u"x"_s)}},
        {"unclosedTakesTheRest", u"```\na\n\n  b\n"_s, {code(std::nullopt, u"a\n\n  b\n"_s)}},
        {"nothingInside", u"```\n```\nafter"_s, {code(std::nullopt, u""_s), paragraph(u"after"_s)}},
        {"longerFenceNeedsLongerCloser", u"````\na\n```\n````\nc"_s, {code(std::nullopt, u"a\n```"_s), paragraph(u"c"_s)}},
        {"closerMayBeLonger", u"```\na\n`````  \nc"_s, {code(std::nullopt, u"a"_s), paragraph(u"c"_s)}},
        {"closerWithTextIsCode", u"```\na\n``` x\n```"_s, {code(std::nullopt, u"a\n``` x"_s)}},
        {"backtickInInfoIsNoFence", u"``` a`b\nx"_s, {paragraph(u"``` a`b\nx"_s)}},
        {"tildeInfoMayHoldBacktick", u"~~~ a`b\nx\n~~~"_s, {code(u"a`b"_s, u"x"_s)}},
        {"tildesNeverCloseBackticks", u"```\na\n~~~\n```"_s, {code(std::nullopt, u"a\n~~~"_s)}},
        {"backticksNeverCloseTildes", u"~~~\na\n```\n~~~"_s, {code(std::nullopt, u"a\n```"_s)}},
        {"threeSpacesOpen", u"   ```\nx\n   ```"_s, {code(std::nullopt, u"x"_s)}},
        {"fourSpacesDoNotOpen", u"    ```\nx"_s, {paragraph(u"    ```\nx"_s)}},
        {"fourSpacesDoNotClose", u"```\nx\n    ```"_s, {code(std::nullopt, u"x\n    ```"_s)}},
        {"twoBackticksAreText", u"``\nx"_s, {paragraph(u"``\nx"_s)}},
        {"codeIsUntouched", u"```sh\n# not a heading\n- not a bullet\n\n> quote\n```"_s,
         {code(u"sh"_s, u"# not a heading\n- not a bullet\n\n> quote"_s)}},
    });
}

TEST(MacMarkdownParser, readsRulesAndHeadings)
{
    // Rules must be tried before bullets, or "* * *" would become a list item. A line of dashes
    // under text does not turn it into a heading. Headings go up to level 4 and need a blank and
    // some text after the hashes. Unlike a fence, a heading may be indented by four spaces.
    expectBlocks({
        {"spacedDashes", u"- - -"_s, {rule()}},
        {"stars", u"***"_s, {rule()}},
        {"underscores", u"  ___  "_s, {rule()}},
        {"spacedStarsAreNoBullet", u"* * *"_s, {rule()}},
        {"twoDashesAreText", u"--"_s, {paragraph(u"--"_s)}},
        {"mixedMarkersAreText", u"-*-"_s, {paragraph(u"-*-"_s)}},
        {"noUnderlinedHeadings", u"Title\n---"_s, {paragraph(u"Title"_s), rule()}},
        {"levelFour", u"#### Four"_s, {heading(4, u"Four"_s)}},
        {"levelFiveIsText", u"##### Five"_s, {paragraph(u"##### Five"_s)}},
        {"needsSpace", u"#NoSpace"_s, {paragraph(u"#NoSpace"_s)}},
        {"tabCounts", u"##\tTab"_s, {heading(2, u"Tab"_s)}},
        {"trailingHashesStay", u"# Title #"_s, {heading(1, u"Title #"_s)}},
        {"hashAlone", u"#"_s, {paragraph(u"#"_s)}},
        {"hashAndBlanks", u"#   "_s, {paragraph(u"#   "_s)}},
        {"indentedHeading", u"    # Title  "_s, {heading(1, u"Title"_s)}},
    });
}

TEST(MacMarkdownParser, readsTables)
{
    // A table needs two or more header cells and, on the next line, at least as many separator
    // cells, each of three or more dashes with colons only at the ends. The headers set the width:
    // under a and b, the row | 1 | gains an empty cell and | 1 | 2 | 3 | loses its 3. Any bar
    // divides cells, even after a backslash, so a\|b|c has three. The side given by the colons is
    // not part of the result.
    expectBlocks({
        {"shortRowPadded", u"| a | b |\n|:---|---:|\n| 1 |"_s, {table({u"a"_s, u"b"_s}, {{u"1"_s, u""_s}})}},
        {"longRowCut", u"| a | b |\n|---|---|\n| 1 | 2 | 3 |"_s, {table({u"a"_s, u"b"_s}, {{u"1"_s, u"2"_s}})}},
        {"withoutOuterBars", u"a | b\n:---: | ---\nc | d\n e|f "_s,
         {table({u"a"_s, u"b"_s}, {{u"c"_s, u"d"_s}, {u"e"_s, u"f"_s}})}},
        {"separatorMayHaveMoreCells", u"a|b\n---|---|---\n1|2"_s, {table({u"a"_s, u"b"_s}, {{u"1"_s, u"2"_s}})}},
        {"noRows", u"intro\na|b\n---|---"_s, {paragraph(u"intro"_s), table({u"a"_s, u"b"_s}, {})}},
        {"rowsEndAtLineWithoutBar", u"a|b\n---|---\n1|2\nplain"_s,
         {table({u"a"_s, u"b"_s}, {{u"1"_s, u"2"_s}}), paragraph(u"plain"_s)}},
        {"barAloneIsAnEmptyRow", u"a|b\n---|---\n|\nx"_s, {table({u"a"_s, u"b"_s}, {{u""_s, u""_s}}), paragraph(u"x"_s)}},
        {"emptyCellsKept", u"|||\n|---|---|\n|x||"_s, {table({u""_s, u""_s}, {{u"x"_s, u""_s}})}},
        {"backslashDoesNotProtectBar", u"a\\|b|c\n---|---|---"_s, {table({u"a\\"_s, u"b"_s, u"c"_s}, {})}},
        {"withoutSeparatorIsText", u"a | b"_s, {paragraph(u"a | b"_s)}},
        {"oneCellIsNoTable", u"| a |\n| --- |"_s, {paragraph(u"| a |\n| --- |"_s)}},
        {"twoDashesAreNoSeparator", u"|a|b|\n|--|--|"_s, {paragraph(u"|a|b|\n|--|--|"_s)}},
        {"colonInsideIsNoSeparator", u"a|b\n-:-|---"_s, {paragraph(u"a|b\n-:-|---"_s)}},
        {"fewerSeparatorsThanHeaders", u"a|b|c\n---|---"_s, {paragraph(u"a|b|c\n---|---"_s)}},
    });
}

TEST(MacMarkdownParser, readsQuotes)
{
    // Only one marker and one space after it are removed. What remains is plain text and is not
    // parsed again, so "> > x" is a single quote with the line "> x". A tab in place of the space
    // stays. A blank line ends the quote, and the next marker starts a new one.
    expectBlocks({
        {"markerAndOneSpaceGo", u"> a\n>b\nc"_s, {quote({u"a"_s, u"b"_s}), paragraph(u"c"_s)}},
        {"nestedMarkerStays", u"> > x"_s, {quote({u"> x"_s})}},
        {"tabAndTrailingSpacesStay", u"  >\ttab  "_s, {quote({u"\ttab  "_s})}},
        {"emptyQuoteLine", u">\n> b"_s, {quote({u""_s, u"b"_s})}},
        {"blankLineEnds", u"> a\n\n> b"_s, {quote({u"a"_s}), quote({u"b"_s})}},
    });
}

TEST(MacMarkdownParser, readsFlatLists)
{
    // Indentation never nests items. A task marker counts only with text behind it, and just one
    // space after it is removed, so "[X]  spaced" keeps a space. Numbers may have up to four
    // digits from 0 to 9: 0007 is read as 7, while 12345 leaves the line as text. A blank line or
    // a change between bullets and numbers begins another list.
    expectBlocks({
        {"tasksAndPlain", u"- [x] done\n* [ ] open\n\u2022 plain"_s,
         {bullets({{u"done"_s, true}, {u"open"_s, false}, {u"plain"_s, std::nullopt}})}},
        {"upperCaseDone", u"- [X]  spaced"_s, {bullets({{u" spaced"_s, true}})}},
        {"bareTaskMarkerIsPlain", u"- [x]"_s, {bullets({{u"[x]"_s, std::nullopt}})}},
        {"plusIsNoMarker", u"+ item"_s, {paragraph(u"+ item"_s)}},
        {"markerNeedsSpace", u"-item"_s, {paragraph(u"-item"_s)}},
        {"indentationIgnored", u"- a\n\t  - b"_s, {bullets({{u"a"_s, {}}, {u"b"_s, {}}})}},
        {"numberedEndsBullets", u"- a\n1. b"_s, {bullets({{u"a"_s, {}}}), numbered({{1, u"b"_s}})}},
        {"numbersAsWritten", u"1. a\n2) b\n10. c"_s, {numbered({{1, u"a"_s}, {2, u"b"_s}, {10, u"c"_s}})}},
        {"noRenumbering", u"3. a\n7. b\n0007. c\n9999. d"_s,
         {numbered({{3, u"a"_s}, {7, u"b"_s}, {7, u"c"_s}, {9999, u"d"_s}})}},
        {"fiveDigitsAreText", u"12345. x"_s, {paragraph(u"12345. x"_s)}},
        {"needsSpaceAfterDot", u"1.x"_s, {paragraph(u"1.x"_s)}},
        {"indentedItem", u"  3. x  "_s, {numbered({{3, u"x"_s}})}},
        {"otherNumeralsAreText", u"\u0663. x\n1\u00BD. y"_s, {paragraph(u"\u0663. x\n1\u00BD. y"_s)}},
        {"blankLineEndsList", u"- a\n\n- b"_s, {bullets({{u"a"_s, {}}}), bullets({{u"b"_s, {}}})}},
    });
}

TEST(MacMarkdownParser, endsParagraphsOnlyAtOtherConstructs)
{
    // A paragraph ends only where another construct really starts. For a table this takes a look
    // one line ahead: b|c ends it because the separator follows, while | d | has none and is kept
    // as text. A numbered item ends it whatever its number. A marker joined with a combining mark
    // is a different character and starts nothing.
    expectBlocks({
        {"bulletEnds", u"line\n- item"_s, {paragraph(u"line"_s), bullets({{u"item"_s, {}}})}},
        {"indentedLineContinues", u"line\n  continued"_s, {paragraph(u"line\n  continued"_s)}},
        {"headingEnds", u"a\n# h"_s, {paragraph(u"a"_s), heading(1, u"h"_s)}},
        {"quoteEnds", u"a\n> q"_s, {paragraph(u"a"_s), quote({u"q"_s})}},
        {"fenceEnds", u"a\n~~~\nx"_s, {paragraph(u"a"_s), code(std::nullopt, u"x"_s)}},
        {"ruleEnds", u"a\n***"_s, {paragraph(u"a"_s), rule()}},
        {"numberedEnds", u"a\n2. b"_s, {paragraph(u"a"_s), numbered({{2, u"b"_s}})}},
        {"tableEnds", u"a\nb|c\n---|---"_s, {paragraph(u"a"_s), table({u"b"_s, u"c"_s}, {})}},
        {"failedConstructsContinue", u"a\n+ b\n#c\n| d |\n1.e"_s, {paragraph(u"a\n+ b\n#c\n| d |\n1.e"_s)}},
        {"combiningMarkHidesMarker", u"-\u0301 a\n>\u0301 b"_s, {paragraph(u"-\u0301 a\n>\u0301 b"_s)}},
    });
}

struct LinkCase {
    const char* name;
    QString text;
    QList<MacMarkdownLink> expected;
};

TEST(MacMarkdownParser, findsDistinctBracketedLinks)
{
    // Targets are compared after trimming and the first label wins, so in the last case [p](1) is
    // dropped because [h](1) came first. A second opening bracket restarts the label, and the
    // first closing parenthesis ends the target, which cuts b(c)d to b(c. Code hides links, but a
    // backtick without a partner does not, so [e](f) is found.
    const QList<LinkCase> cases = {
        {"firstLabelPerTarget", u"See [docs](/guide) and [again](/guide) `[no](b)`"_s, {{u"docs"_s, u"/guide"_s}}},
        {"escapedBracket", u"\\[x](y)"_s, {}},
        {"spaceBeforeParenthesis", u"[a] (b)"_s, {}},
        {"emptyLabel", u"[](x)"_s, {}},
        {"spaceInTarget", u"[a](b c)"_s, {}},
        {"tabInTarget", u"[a](b\tc)"_s, {}},
        {"lineSeparatorInTarget", u"[a](\u2028b)"_s, {}},
        {"targetTrimmed", u"[a](  b\u00A0)"_s, {{u"a"_s, u"b"_s}}},
        {"emptyTarget", u"[a](  )"_s, {}},
        {"lineBreakInTarget", u"[a](b\n)"_s, {}},
        {"lineBreakInLabel", u"[a\nb](c)"_s, {}},
        {"noSchemeChecked", u"[a](b)"_s, {{u"a"_s, u"b"_s}}},
        {"parenthesisEndsTarget", u"[a](b(c)d)"_s, {{u"a"_s, u"b(c"_s}}},
        {"bracketRestartsLabel", u"[a[b](c)"_s, {{u"b"_s, u"c"_s}}},
        {"insideCodeBlock", u"```\n[a](b)\n```"_s, {}},
        {"inTableCell", u"| a | b |\n|---|---|\n| [t](u) | x |"_s, {{u"t"_s, u"u"_s}}},
        {"codeSpanHidesOnlyItsContent", u"``[a](b)`` [c](d) `x [e](f)"_s, {{u"c"_s, u"d"_s}, {u"e"_s, u"f"_s}}},
        {"noBareUrls", u"https://example.com <https://example.com>"_s, {}},
        {"acrossBlocksInOrder", u"# [h](1)\n\n- [i](2)\n\n> [q](3)\n> [r](4)\n\n[p](1)"_s,
         {{u"h"_s, u"1"_s}, {u"i"_s, u"2"_s}, {u"q"_s, u"3"_s}, {u"r"_s, u"4"_s}}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacMarkdownParser::links(c.text), c.expected);
    }
}

TEST(MacMarkdownParser, cachedCallsGiveTheParse)
{
    const QString text = u"# Title\n\nSee [a](b).\n\n- one\n- two"_s;
    // The same call is made twice because the first may fill the cache and the second read from
    // it, and both must match the plain parse. The calls for links below follow the same pattern.
    EXPECT_EQ(MacMarkdownParser::blocks(text), MacMarkdownParser::parseBlocks(text));
    EXPECT_EQ(MacMarkdownParser::blocks(text), MacMarkdownParser::parseBlocks(text));
    EXPECT_EQ(MacMarkdownParser::links(text), (QList<MacMarkdownLink>{{u"a"_s, u"b"_s}}));
    EXPECT_EQ(MacMarkdownParser::links(text), (QList<MacMarkdownLink>{{u"a"_s, u"b"_s}}));
}

TEST(MacMarkdownParser, cachesServeManyThreadsAlike)
{
    QList<QString> texts;
    // The two remainders repeat together after 280 steps, so the last 20 texts equal the first 20.
    // Threads thus meet both new texts and ones already stored.
    for (int i = 0; i < 300; ++i)
        texts.append(u"# %1\n\n[x](%2) and *more*"_s.arg(i % 40).arg(i % 7));
    // Each text is handled on a thread of the pool and reports back a bool, so the only
    // expectation is made here on the test's own thread, after all have finished.
    const QList<bool> agree = QtConcurrent::blockingMapped(texts, [](const QString& text) {
        // parseBlocks() serves as the reference, so an entry mixed up between threads would show
        // as a difference.
        return MacMarkdownParser::blocks(text) == MacMarkdownParser::parseBlocks(text)
            && MacMarkdownParser::links(text) == MacMarkdownParser::linksIn(MacMarkdownParser::parseBlocks(text));
    });
    EXPECT_FALSE(agree.contains(false));
}

}  // namespace
