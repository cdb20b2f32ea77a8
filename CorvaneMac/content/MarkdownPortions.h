#pragma once

#include "content/MacMarkdownBlock.h"

#include <QList>
#include <QStringView>

// How much of a message one step shows. A message of any length is shown a portion at a time, so
// that showing a portion costs a bounded amount however long, wide or many its blocks are.
// Lines count display lines, list items and table rows, and 3 for each block begun (12 for a code
// block or a table, which are several views each).
struct MarkdownPortionLimits {
    qsizetype lines = 240;
    qsizetype characters = 16'000;     // of display lines and table cells
    qsizetype columns = 64;            // a table's columns past these are left out, marked by one "…"
    qsizetype cellCharacters = 1'000;  // a longer cell is cut and ends in "…"

    friend bool operator==(const MarkdownPortionLimits&, const MarkdownPortionLimits&) = default;
};

// One block as a portion shows it: the whole message block, or a stretch of its lines, items or
// rows (a table's header comes with every stretch). Tables come with their columns and cells cut
// to the limits.
struct MarkdownShownBlock {
    MacMarkdownBlock block;
    qsizetype source = 0;  // the message block it shows

    friend bool operator==(const MarkdownShownBlock&, const MarkdownShownBlock&) = default;
};

// A message's blocks cut into portions, in order. A portion takes blocks while they fit its
// limits and cuts the block that does not fit between two of its display lines, items or rows;
// every portion shows something, so a single row or line larger than the limits is a portion of
// its own. Cutting costs one pass over the blocks; a portion's blocks are made when asked for.
class MarkdownPortions
{
public:
    // No display line is longer than this many code units: a longer line continues on the next.
    static constexpr qsizetype LongLine = 4'000;

    MarkdownPortions() = default;
    explicit MarkdownPortions(QList<MacMarkdownBlock> blocks, const MarkdownPortionLimits& limits = {});

    // Where the display line starting at `from` ends: at the next line feed, or after at most
    // LongLine code units, never inside a character (unless one character is longer than that).
    static qsizetype lineEnd(QStringView text, qsizetype from);

    const QList<MacMarkdownBlock>& blocks() const { return m_blocks; }
    const MarkdownPortionLimits& limits() const { return m_limits; }
    // None for a message without blocks.
    qsizetype count() const { return m_starts.isEmpty() ? 0 : m_starts.size() - 1; }
    QList<MarkdownShownBlock> portion(qsizetype index) const;

    // Where a portion starts: a block, a row in it (an item, a quote line or a table row; the
    // text of other blocks is one row) and a code-unit offset in that row's text.
    struct Position {
        qsizetype block = 0;
        qsizetype row = 0;
        qsizetype offset = 0;

        friend bool operator==(const Position&, const Position&) = default;
        friend auto operator<=>(const Position&, const Position&) = default;
    };

private:
    void cut();
    MarkdownShownBlock shown(qsizetype block, const Position& from, const Position& to) const;

    QList<MacMarkdownBlock> m_blocks;
    MarkdownPortionLimits m_limits;
    // Each portion's start, and one past the last: the end of the message.
    QList<Position> m_starts;
};
