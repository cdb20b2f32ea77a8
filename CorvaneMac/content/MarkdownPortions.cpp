/*
 * Cuts a message's blocks into portions in one pass and rebuilds the blocks of a single portion
 * when asked. The constructor runs cut(), which walks every block row by row and line by line and
 * hands each piece's cost to a Cutter; the Cutter appends a Position to m_starts wherever a piece
 * no longer fits. portion() reads two neighbouring starts as a half-open range, and shown() copies
 * the stretch of each block inside it. Both halves go through the same row helpers and table
 * limits, so a Position written by cut() means the same row and offset when shown() reads it.
 */
#include "content/MarkdownPortions.h"

#include <QTextBoundaryFinder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Joins lambdas into one visitor for std::visit. A generic lambda among them is chosen only for
// alternatives that no exact lambda takes.
template<class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

// What beginning a block costs a portion beyond its content, in lines: its view. A code block's
// card and a table's scroller are several views each.
constexpr qsizetype BlockLines = 3;
constexpr qsizetype CardLines = 12;
// How far back a character boundary is looked for; a longer character is cut.
constexpr qsizetype BoundaryReach = 64;

const QString Ellipsis = u"\u2026"_s;

// The last character boundary at or before `at` (0 < at < size), or nothing found near it.
qsizetype boundaryAtOrBefore(QStringView text, qsizetype at)
{
    // Reads the characters on both sides of the cut, which is why `at` must be neither 0 nor the
    // text's size.
    const char16_t before = text[at - 1].unicode();
    const char16_t after = text[at].unicode();
    // Below U+0300 nothing joins a character, except a CR LF pair.
    if (before < 0x300 && after < 0x300 && !(before == u'\r' && after == u'\n'))
        return at;
    const qsizetype start = std::max<qsizetype>(0, at - BoundaryReach);
    // The window runs one unit past the cut, because whether `at` is a boundary depends on the
    // character after it too.
    const QStringView window = text.sliced(start, at + 1 - start);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window.constData(), int(window.size()));
    finder.setPosition(int(at - start));
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    // Position 0 is only where the window starts, not a proven boundary, so it does not count as
    // found.
    if (finder.position() > 0)
        return start + finder.position();
    // The character reaches back beyond the window and is cut, but a surrogate pair still stays
    // together.
    return text[at].isLowSurrogate() ? at - 1 : at;
}

// The part [begin, end) of a text; a cut just after a line feed leaves the line feed out.
QString slice(QStringView text, qsizetype begin, qsizetype end)
{
    // The next part starts on a new line anyway, so the line feed would only add an empty line
    // here. "ab\ncd" cut at 3 gives "ab" and "cd". At the very end of the text a line feed is
    // kept.
    if (end < text.size() && end > begin && text[end - 1] == u'\n')
        --end;
    return text.sliced(begin, end - begin).toString();
}

// The ellipsis comes on top of the limit: at 1,000, a cell of 1,500 units shows at most 1,001.
QString cellShown(const QString& cell, qsizetype limit)
{
    if (cell.size() <= limit)
        return cell;
    return cell.first(boundaryAtOrBefore(cell, limit)) + Ellipsis;
}

// Applied to headers and rows alike: with 64 columns allowed, a row of 70 cells becomes 64 cells
// and one ellipsis cell.
QStringList rowShown(const QStringList& cells, const MarkdownPortionLimits& limits)
{
    QStringList shown;
    for (qsizetype column = 0; column < std::min(cells.size(), limits.columns); ++column)
        shown.append(cellShown(cells[column], limits.cellCharacters));
    if (cells.size() > limits.columns)
        shown.append(Ellipsis);
    return shown;
}

// Counts what rowShown() keeps, without the ellipses and from the sizes alone. With the default
// limits a row can still reach 64 × 1,000 = 64,000 characters, far above a portion's 16,000, and
// then fills a portion by itself.
qsizetype rowCharacters(const QStringList& cells, const MarkdownPortionLimits& limits)
{
    qsizetype characters = 0;
    for (qsizetype column = 0; column < std::min(cells.size(), limits.columns); ++column)
        characters += std::min(cells[column].size(), limits.cellCharacters);
    return characters;
}

// A block's rows: list items, quote lines, table rows; the text of any other block is one row.
qsizetype rowCount(const MacMarkdownBlock& block)
{
    // A rule has no rows, so cut() has to count it separately.
    return std::visit(Overloaded{
                          [](const MacMarkdownBlock::BulletList& list) { return list.items.size(); },
                          [](const MacMarkdownBlock::NumberedList& list) { return list.items.size(); },
                          [](const MacMarkdownBlock::Blockquote& quote) { return quote.lines.size(); },
                          [](const MacMarkdownBlock::Table& table) { return table.rows.size(); },
                          [](const MacMarkdownBlock::Rule&) { return qsizetype(0); },
                          [](const auto&) { return qsizetype(1); },
                      },
                      block.value);
}

// The text of a row of a block that is not a table or a rule.
QStringView rowText(const MacMarkdownBlock& block, qsizetype row)
{
    // The views point into the block's own strings, so the block must outlive them.
    return std::visit(Overloaded{
                          [](const MacMarkdownBlock::Heading& heading) { return QStringView(heading.text); },
                          [](const MacMarkdownBlock::Paragraph& paragraph) { return QStringView(paragraph.text); },
                          [](const MacMarkdownBlock::CodeBlock& code) { return QStringView(code.code); },
                          [row](const MacMarkdownBlock::BulletList& list) { return QStringView(list.items[row].text); },
                          [row](const MacMarkdownBlock::NumberedList& list) {
                              return QStringView(list.items[row].text);
                          },
                          [row](const MacMarkdownBlock::Blockquote& quote) { return QStringView(quote.lines[row]); },
                          [](const auto&) { return QStringView(); },
                      },
                      block.value);
}

// Fills portions in order: each takes what fits, and what does not fit starts the next one.
class Cutter
{
public:
    using Position = MarkdownPortions::Position;

    // Keeps references to both arguments. The first portion's start must already be in the list,
    // since only later starts are appended here.
    Cutter(const MarkdownPortionLimits& limits, QList<Position>& starts) : m_limits(limits), m_starts(starts) {}

    // A block begins, costing its view and (for a table) its header in every portion it reaches.
    void begin(const Position& at, qsizetype lines, qsizetype characters)
    {
        // Stored before the check, because startAt() charges the opening itself; that is why the
        // cost is added only in the other branch. m_empty stays as it is: an opening is not
        // content, so if the first row then does not fit, the block moves to the next portion as a
        // whole.
        m_opening = {lines, characters};
        if (!m_empty && !fits(lines, characters))
            startAt(at);
        else
            add(lines, characters);
    }

    // Content: a display line, an item's line or a table row, or a rule.
    void take(const Position& at, qsizetype lines, qsizetype characters)
    {
        if (!m_empty && !fits(lines, characters))
            startAt(at);
        add(lines, characters);
        m_empty = false;
    }

private:
    bool fits(qsizetype lines, qsizetype characters) const
    {
        return m_lines + lines <= m_limits.lines && m_characters + characters <= m_limits.characters;
    }
    void add(qsizetype lines, qsizetype characters)
    {
        m_lines += lines;
        m_characters += characters;
    }
    void startAt(const Position& at)
    {
        m_starts.append(at);
        // A block that continues needs its view, and a table its header, once more, so the new
        // portion begins with that cost rather than at zero.
        m_lines = m_opening.first;
        m_characters = m_opening.second;
        m_empty = true;
    }

    const MarkdownPortionLimits& m_limits;
    QList<Position>& m_starts;
    // The opening cost of the current block, in lines and characters.
    std::pair<qsizetype, qsizetype> m_opening;
    qsizetype m_lines = 0;
    qsizetype m_characters = 0;
    // True until content is taken, even when openings have already been charged.
    bool m_empty = true;
};

}  // namespace

MarkdownPortions::MarkdownPortions(QList<MacMarkdownBlock> blocks, const MarkdownPortionLimits& limits)
    : m_blocks(std::move(blocks))
    , m_limits(limits)
{
    cut();
}

qsizetype MarkdownPortions::lineEnd(QStringView text, qsizetype from)
{
    // Searching no further than LongLine keeps the cost of a line bounded when the next line feed
    // is far away.
    const qsizetype reach = std::min(LongLine, text.size() - from);
    const qsizetype lineFeed = text.sliced(from, reach).indexOf(u'\n');
    if (lineFeed >= 0)
        return from + lineFeed;
    // The rest of the text is the last line. This also keeps the call below from being made with
    // the text's size, where there is no character to read.
    if (reach < LongLine || from + reach == text.size())
        return from + reach;
    const qsizetype end = boundaryAtOrBefore(text, from + reach);
    // The end must lie after `from`, or the loop in cut() would never advance. 9,000 plain letters
    // without a line feed end at 4,000, 8,000 and 9,000.
    return end > from ? end : from + reach;
}

void MarkdownPortions::cut()
{
    if (m_blocks.isEmpty())
        return;
    m_starts.append(Position{});
    Cutter cutter(m_limits, m_starts);
    for (qsizetype index = 0; index < m_blocks.size(); ++index) {
        const MacMarkdownBlock& block = m_blocks[index];
        if (const auto* table = std::get_if<MacMarkdownBlock::Table>(&block.value)) {
            // The header row is charged as one line beside the card, so with 240 lines the first
            // portion of a leading table holds up to 227 rows.
            cutter.begin({index, 0, 0}, CardLines + 1, rowCharacters(table->headers, m_limits));
            if (table->rows.isEmpty())
                cutter.take({index, 0, 0}, 0, 0);  // the header alone
            // Table rows are never split, so their offset stays 0; shown() relies on that.
            for (qsizetype row = 0; row < table->rows.size(); ++row)
                cutter.take({index, row, 0}, 1, rowCharacters(table->rows[row], m_limits));
            continue;
        }
        cutter.begin({index, 0, 0}, std::holds_alternative<MacMarkdownBlock::CodeBlock>(block.value) ? CardLines : BlockLines, 0);
        if (std::holds_alternative<MacMarkdownBlock::Rule>(block.value))
            cutter.take({index, 0, 0}, 0, 0);
        for (qsizetype row = 0; row < rowCount(block); ++row) {
            const QStringView text = rowText(block, row);
            // Runs at least once, so an empty text still costs a line. "a\n\nb" costs three, and a
            // final line feed adds an empty line.
            for (qsizetype from = 0;;) {
                const qsizetype end = lineEnd(text, from);
                cutter.take({index, row, from}, 1, end - from);
                if (end == text.size())
                    break;
                // Only a line feed is stepped over; after a cut in a long line the next piece
                // starts exactly at the cut.
                from = text[end] == u'\n' ? end + 1 : end;
            }
        }
    }
    // The end mark lets portion() read a following start for the last portion too.
    m_starts.append(Position{m_blocks.size(), 0, 0});
}

// The index must be from 0 to count() - 1; it is not checked.
QList<MarkdownShownBlock> MarkdownPortions::portion(qsizetype index) const
{
    const Position& from = m_starts[index];
    // Exclusive: a next start of {5, 0, 0} leaves block 5 out of this portion, while {5, 2, 0}
    // shows its rows 0 and 1 here. The end mark names no block and is left out the same way.
    const Position& to = m_starts[index + 1];
    QList<MarkdownShownBlock> shown;
    for (qsizetype block = from.block; block < to.block || (block == to.block && to != Position{block, 0, 0});
         ++block) {
        const Position begin = block == from.block ? from : Position{block, 0, 0};
        const Position end = block == to.block ? to : Position{block, rowCount(m_blocks[block]), 0};
        shown.append(this->shown(block, begin, end));
    }
    return shown;
}

MarkdownShownBlock MarkdownPortions::shown(qsizetype block, const Position& from, const Position& to) const
{
    const MacMarkdownBlock& source = m_blocks[block];
    // Whole blocks are copied unchanged, except tables, whose columns and cells may need cutting.
    // A rule is always whole, so its branch below only completes the visitor.
    const bool whole = from == Position{block, 0, 0} && to == Position{block, rowCount(source), 0};
    if (whole && !std::holds_alternative<MacMarkdownBlock::Table>(source.value))
        return {source, block};
    // The rows from `from` up to `to`, the first and last cut at their offsets.
    const qsizetype lastRow = to.offset > 0 ? to.row : to.row - 1;
    // From {2, 1, 4000} to {2, 3, 0}, row 1 is taken from 4,000 to its end and row 2 in full. Row
    // 3 is not asked for, because an end offset of 0 makes row 2 the last.
    const auto rowPart = [&](qsizetype row) {
        const QStringView text = rowText(source, row);
        return slice(text, row == from.row ? from.offset : 0, row == to.row ? to.offset : text.size());
    };
    const auto items = [&](const auto& list) {
        std::remove_cvref_t<decltype(list)> part;
        for (qsizetype row = from.row; row <= lastRow; ++row) {
            // Copies the item first, so that a cut item keeps its other fields in every portion it
            // reaches.
            part.items.append(list.items[row]);
            part.items.last().text = rowPart(row);
        }
        return part;
    };
    MacMarkdownBlock made = std::visit(
        Overloaded{
            [&](const MacMarkdownBlock::Heading& heading) {
                return MacMarkdownBlock{MacMarkdownBlock::Heading{heading.level, rowPart(0)}};
            },
            [&](const MacMarkdownBlock::Paragraph&) { return MacMarkdownBlock{MacMarkdownBlock::Paragraph{rowPart(0)}}; },
            [&](const MacMarkdownBlock::CodeBlock& code) {
                return MacMarkdownBlock{MacMarkdownBlock::CodeBlock{code.language, rowPart(0)}};
            },
            [&](const MacMarkdownBlock::BulletList& list) { return MacMarkdownBlock{items(list)}; },
            [&](const MacMarkdownBlock::NumberedList& list) { return MacMarkdownBlock{items(list)}; },
            [&](const MacMarkdownBlock::Blockquote&) {
                MacMarkdownBlock::Blockquote part;
                for (qsizetype row = from.row; row <= lastRow; ++row)
                    part.lines.append(rowPart(row));
                return MacMarkdownBlock{std::move(part)};
            },
            [&](const MacMarkdownBlock::Table& table) {
                MacMarkdownBlock::Table part{rowShown(table.headers, m_limits), {}};
                // Needs no last-row offset, as tables are cut between rows only. A table without
                // rows yields just its header.
                for (qsizetype row = from.row; row < to.row; ++row)
                    part.rows.append(rowShown(table.rows[row], m_limits));
                return MacMarkdownBlock{std::move(part)};
            },
            [&](const MacMarkdownBlock::Rule&) { return source; },
        },
        source.value);
    return {std::move(made), block};
}
