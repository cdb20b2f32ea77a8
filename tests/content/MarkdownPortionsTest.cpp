/*
 * Checks how MarkdownPortions cuts parsed blocks into portions of limited cost without losing
 * text. Most tests parse markdown with MacMarkdownParser, build portions from the blocks and
 * compare what these show with the blocks they came from, matched by each shown block's source
 * index. The helpers flatten portions and blocks to plain texts and count a portion's cost apart
 * from the class under test. The last test calls lineEnd directly, the rule that costOf also uses
 * to split text into lines.
 */
#include "MarkdownPrinting.h"

#include "content/MacMarkdownParser.h"
#include "content/MarkdownPortions.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Taken from the class, so the texts built around the limit keep straddling it when it changes.
constexpr qsizetype LongLine = MarkdownPortions::LongLine;

// Joins the portions from first to last, so the stretches of a block that was cut over several
// portions come to lie side by side.
QList<MarkdownShownBlock> allShown(const MarkdownPortions& portions)
{
    QList<MarkdownShownBlock> shown;
    for (qsizetype index = 0; index < portions.count(); ++index)
        shown += portions.portion(index);
    return shown;
}

// The texts a shown block draws, in order: a heading's, a paragraph's, code, items, quote lines,
// body cells (the header comes with every stretch of a table).
QStringList textsOf(const MacMarkdownBlock& block)
{
    // The headers are left out because each stretch repeats them: counted here, a table cut in
    // three would show them three times and no longer match its source.
    if (const auto* table = std::get_if<MacMarkdownBlock::Table>(&block.value)) {
        QStringList cells;
        for (const QStringList& row : table->rows)
            cells += row;
        return cells;
    }
    // The language is left out for the same reason, as each stretch of a cut code block carries
    // it.
    if (const auto* code = std::get_if<MacMarkdownBlock::CodeBlock>(&block.value))
        return {code->code};
    if (const auto* quote = std::get_if<MacMarkdownBlock::Blockquote>(&block.value))
        return quote->lines;
    return block.inlineTexts();
}

// What the portions show of one message block, stretch after stretch, with nothing between.
QString shownOf(const QList<MarkdownShownBlock>& shown, qsizetype source)
{
    // Joined without a separator because a cut inside a long line drops nothing: a space or line
    // feed put here would show up as a difference from the source.
    QString text;
    for (const MarkdownShownBlock& part : shown)
        if (part.source == source)
            text += textsOf(part.block).join(QString());
    return text;
}

// A cut between lines drops the line feed there, so "a", line feed, "b" may be shown as "a" and
// "b". Removing the line feeds from both sides makes the two compare equal wherever the cuts fall,
// while a lost or repeated character of another kind still shows.
QString withoutLineFeeds(QStringList texts)
{
    return texts.join(QString()).remove(u'\n');
}

// A portion's cost as the limits count it: a view per block (several for a code block or table),
// then lines and characters.
struct Cost {
    // Holds the charge for the views as well as the lines of text, as both count against the same
    // limit.
    qsizetype lines = 0;
    qsizetype characters = 0;
};

Cost costOf(const QList<MarkdownShownBlock>& portion)
{
    Cost cost;
    for (const MarkdownShownBlock& shown : portion) {
        const bool card = std::holds_alternative<MacMarkdownBlock::CodeBlock>(shown.block.value)
            || std::holds_alternative<MacMarkdownBlock::Table>(shown.block.value);
        cost.lines += card ? 12 : 3;
        if (const auto* table = std::get_if<MacMarkdownBlock::Table>(&shown.block.value)) {
            // The 1 is the header row, which is charged again for each stretch of a table.
            cost.lines += 1 + table->rows.size();
            for (const QString& cell : shown.block.inlineTexts())
                cost.characters += cell.size();
            // A row counts as one line however long its cells are, so tables skip the split into
            // lines below.
            continue;
        }
        for (const QString& text : textsOf(shown.block)) {
            // The end is tested inside the loop, so an empty text still counts as one line. For
            // "ab", line feed, "cd" the ends are 2 and 5, which gives two lines and four
            // characters.
            for (qsizetype from = 0;;) {
                const qsizetype end = MarkdownPortions::lineEnd(text, from);
                cost.lines += 1;
                cost.characters += end - from;
                if (end == text.size())
                    break;
                // Steps over a line feed, but goes on from the cut itself inside a long line,
                // where the next character belongs to the text. The test for the end must come
                // first, since text[end] is out of range there.
                from = text[end] == u'\n' ? end + 1 : end;
            }
        }
    }
    return cost;
}

}  // namespace

// The default limits leave room for this short message, so nothing is cut and each block must come
// back equal to the parsed one, with its own index as the source.
TEST(MarkdownPortions, aMessageThatFitsIsOnePortionOfItsWholeBlocks)
{
    const QList<MacMarkdownBlock> blocks = MacMarkdownParser::parseBlocks(
        u"# Title\n\nText **bold**\n- a\n- b\n```\ncode\n```\n| h | i |\n|---|---|\n| 1 | 2 |\n---\n> q"_s);
    const MarkdownPortions portions(blocks);
    // Asserted rather than expected, since portion(0) and the indexing below need these counts to
    // hold.
    ASSERT_EQ(portions.count(), 1);
    const QList<MarkdownShownBlock> shown = portions.portion(0);
    ASSERT_EQ(shown.size(), blocks.size());
    for (qsizetype index = 0; index < blocks.size(); ++index) {
        EXPECT_EQ(shown[index].block, blocks[index]);
        EXPECT_EQ(shown[index].source, index);
    }
    // No blocks give no portions at all, not a single empty one.
    EXPECT_EQ(MarkdownPortions(QList<MacMarkdownBlock>()).count(), 0);
}

TEST(MarkdownPortions, hostileMessagesAreCutIntoPortionsWithinTheLimitsThatShowEverything)
{
    // The piece is numbered only if it has a place for the number, because QString::arg warns when
    // there is no marker to replace.
    const auto repeated = [](const QString& piece, int times) {
        QString text;
        for (int i = 0; i < times; ++i)
            text += piece.contains(u"%1"_s) ? piece.arg(i) : piece;
        return text;
    };
    // Each case presses on the limits in its own way: one endless line, many lines, many small
    // blocks, or a mixture. Blocks with little text matter too: by costOf a table without rows
    // still costs 13 lines, so 3,000 of them come to 39,000.
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"oneLongCodeLine", u"```\n"_s + QString(1'000'000, u'x') + u"\n```"_s},
        {"manyParagraphs", repeated(u"Paragraph %1 of words.\n\n"_s, 2'501)},
        {"longParagraphLine", repeated(u"word%1 "_s, 40'000)},
        {"manyCodeLines", u"```sh\n"_s + repeated(u"echo %1\n"_s, 20'000) + u"```"_s},
        {"manyTableRows", u"| a | b |\n|---|---|\n"_s + repeated(u"| %1 | **b** |\n"_s, 20'000)},
        {"manyListItems", repeated(u"- item %1\n"_s, 5'000) + repeated(u"%1. step\n"_s, 3'000)},
        {"longQuote", repeated(u"> quoted line %1\n"_s, 5'000)},
        {"longHeading", u"# "_s + QString(60'000, u'h')},
        {"manyRules", repeated(u"---\n\n"_s, 3'000)},
        {"manyEmptyTables", repeated(u"| a | b |\n|---|---|\n\n"_s, 3'000)},
        {"manyEmptyCodeBlocks", repeated(u"```\n```\n"_s, 3'000)},
        {"mixed", repeated(u"## Part %1\nSome text\n- a\n```\nx\n```\n| c |\n|---|\n| 1 |\n"_s, 500)},
    };
    // The default limits, as the portions below are built without any of their own.
    const MarkdownPortionLimits limits;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<MacMarkdownBlock> blocks = MacMarkdownParser::parseBlocks(c.text);
        const MarkdownPortions portions(blocks);
        // A case that fitted in one portion would not test the cutting.
        EXPECT_GT(portions.count(), 1);
        for (qsizetype index = 0; index < portions.count(); ++index) {
            const QList<MarkdownShownBlock> portion = portions.portion(index);
            // An empty portion costs nothing and would pass both limits, so it has to be ruled out
            // separately.
            ASSERT_FALSE(portion.isEmpty()) << "portion " << index;
            const Cost cost = costOf(portion);
            // A portion holding a single line or row may pass the limits; no input here has one.
            EXPECT_LE(cost.lines, limits.lines) << "portion " << index;
            EXPECT_LE(cost.characters, limits.characters) << "portion " << index;
        }
        // Every block is shown, in order, all of it: cuts fall between lines (whose line feeds
        // go) or inside a long line (where nothing goes).
        const QList<MarkdownShownBlock> shown = allShown(portions);
        // Equal neighbours are allowed, as the stretches of one block share its source; only a
        // step back is wrong.
        for (qsizetype at = 1; at < shown.size(); ++at)
            ASSERT_LE(shown[at - 1].source, shown[at].source);
        // Goes by the parsed blocks rather than the shown ones, so a block with text that no
        // portion shows is compared with an empty string and fails.
        for (qsizetype source = 0; source < blocks.size(); ++source)
            ASSERT_EQ(withoutLineFeeds({shownOf(shown, source)}), withoutLineFeeds(textsOf(blocks[source]))) << source;
    }
}

// Limits far below the size of the code and the table force cuts in both, and the lines are
// numbered or alike so that any stretch can be checked on its own.
TEST(MarkdownPortions, aCutBlockKeepsItsKindLanguageMarksAndTableHeader)
{
    QString text = u"```Python\n"_s;
    for (int line = 0; line < 1'000; ++line)
        text += u"print(%1)\n"_s.arg(line);
    text += u"```\n| Name | Value |\n|---|---|\n"_s;
    for (int row = 0; row < 1'000; ++row)
        text += u"| n%1 | v |\n"_s.arg(row);
    text += u"\n"_s;
    // Even items are numbered and odd ones are bullets, so the list kind changes on each line. All
    // numbered items carry 7, which tells a kept number from one counted anew.
    for (int item = 0; item < 1'000; ++item)
        text += item % 2 ? u"- [x] done\n"_s : u"7. seventh\n"_s;
    // With 100 lines to a portion, the charge of 12 leaves at most 88 lines for code, so 1,000
    // lines need at least 12 stretches. A table pays 13 and has room for 87 rows.
    const MarkdownPortions portions(MacMarkdownParser::parseBlocks(text), {100, 100'000, 64, 1'000});
    const QList<MarkdownShownBlock> shown = allShown(portions);
    qsizetype rows = 0;
    for (const MarkdownShownBlock& part : shown) {
        if (const auto* code = std::get_if<MacMarkdownBlock::CodeBlock>(&part.block.value)) {
            EXPECT_EQ(code->language, u"Python"_s);
            // Together with the next check this shows that a cut falls between lines and that its
            // line feed goes, instead of staying at the end of one stretch or the start of the
            // next.
            EXPECT_TRUE(code->code.startsWith(u"print("_s)) << code->code.first(20).toStdString();
            EXPECT_FALSE(code->code.endsWith(u'\n'));
        } else if (const auto* table = std::get_if<MacMarkdownBlock::Table>(&part.block.value)) {
            EXPECT_EQ(table->headers, (QStringList{u"Name"_s, u"Value"_s}));
            ASSERT_FALSE(table->rows.isEmpty());
            // The rows seen so far give the number that must come next: after 80 rows the stretch
            // has to begin with n80. A skipped or repeated row at a cut breaks this.
            EXPECT_EQ(table->rows.constFirst().constFirst(), u"n%1"_s.arg(rows));
            rows += table->rows.size();
        } else if (const auto* list = std::get_if<MacMarkdownBlock::BulletList>(&part.block.value)) {
            EXPECT_EQ(list->items.constFirst(), (MacMarkdownListItem{u"done"_s, true}));
        } else if (const auto* list = std::get_if<MacMarkdownBlock::NumberedList>(&part.block.value)) {
            EXPECT_EQ(list->items.constFirst(), (MacMarkdownNumberedItem{7, u"seventh"_s}));
        }
    }
    // The check above sees only the first row of each stretch, so the total is needed to notice
    // rows missing at the very end.
    EXPECT_EQ(rows, 1'000);
    EXPECT_GE(shown.size(), 30);
}

// One row of 70 columns, the first cell 1,500 characters long, goes past both the column and the
// cell limit while the whole still fits in one portion.
TEST(MarkdownPortions, wideTablesAndLongCellsAreCutAndMarked)
{
    QString header = u"|"_s;
    QString rule = u"|"_s;
    QString row = u"|"_s;
    for (int column = 0; column < 70; ++column) {
        header += u" c%1 |"_s.arg(column);
        rule += u"---|"_s;
        row += column == 0 ? u" "_s + QString(1'500, u'w') + u" |"_s : u" x |"_s;
    }
    const QString text = header + u'\n' + rule + u'\n' + row;
    const MarkdownPortions portions(MacMarkdownParser::parseBlocks(text));
    ASSERT_EQ(portions.count(), 1);
    const auto table = std::get<MacMarkdownBlock::Table>(portions.portion(0).constFirst().block.value);
    // 64 columns are kept and one more holds the ellipsis, so c63, counted from zero, is the last
    // real header.
    ASSERT_EQ(table.headers.size(), 65);
    EXPECT_EQ(table.headers[63], u"c63"_s);
    EXPECT_EQ(table.headers.last(), u"\u2026"_s);
    ASSERT_EQ(table.rows.size(), 1);
    // The mark comes on top of the limit: 1,000 characters are kept and the ellipsis makes the
    // cell 1,001 long.
    EXPECT_EQ(table.rows[0][0], QString(1'000, u'w') + u"\u2026"_s);
    // Rows are cut to the same width as the header, mark included.
    EXPECT_EQ(table.rows[0].size(), 65);
}

TEST(MarkdownPortions, longLinesEndAtALineFeedOrWithinTheLimitAndNeverInsideACharacter)
{
    // The end is the position of the line feed, which is not part of the line. Without one, the
    // text's size ends it.
    EXPECT_EQ(MarkdownPortions::lineEnd(u"ab\ncd"_s, 0), 2);
    EXPECT_EQ(MarkdownPortions::lineEnd(u"ab\ncd"_s, 3), 5);
    EXPECT_EQ(MarkdownPortions::lineEnd(QString(LongLine * 2, u'a'), 0), LongLine);
    // The end is a position in the whole text, not a length: a line that starts at LongLine ends
    // at twice that.
    EXPECT_EQ(MarkdownPortions::lineEnd(QString(LongLine * 2, u'a'), LongLine), 2 * LongLine);

    // Each of these is one character to a reader but several UTF-16 units: two for the pair and
    // the accent, four for the flag, five for the joined one. Keeping surrogate pairs whole would
    // not be enough for the last three.
    const struct {
        const char* name;
        QString character;
    } cases[] = {
        {"surrogatePair", u"\U0001F600"_s},
        {"combiningAccent", u"e\u0301"_s},
        {"flag", u"\U0001F1E9\U0001F1EA"_s},
        {"zeroWidthJoined", u"\U0001F469\u200D\U0001F4BB"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The character straddles the limit: the line ends before it.
        const QString text = QString(LongLine - 1, u'a') + c.character + QString(10, u'b');
        EXPECT_EQ(MarkdownPortions::lineEnd(text, 0), LongLine - 1);
    }
    // One character longer than a line is cut, but not between the halves of a pair.
    const QString marks = u"e"_s + QString(LongLine + 10, u'\u0301');
    // The letter and its marks form a single character of LongLine + 11 units, so there is no
    // earlier boundary to fall back to and the line ends at the limit itself.
    EXPECT_EQ(MarkdownPortions::lineEnd(marks, 0), LongLine);
    const QString pairs = QString(LongLine - 1, u'a') + u"\U0001F600"_s;
    // The pair takes the units LongLine - 1 and LongLine, so a cut at the limit would part its
    // halves.
    EXPECT_EQ(MarkdownPortions::lineEnd(pairs, 0), LongLine - 1);
}
