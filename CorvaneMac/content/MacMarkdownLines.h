#pragma once

#include "content/MacMarkdownBlock.h"
#include "content/MarkdownCharacters.h"

#include <optional>
#include <vector>

// The line classifiers of the markdown dialect. Each looks at one line (a span of characters
// without its line break) of a segmented text; "trimmed" arguments are blank-trimmed lines.
namespace MacMarkdownParser {

struct OpeningFence {
    char16_t character = u'`';  // backtick or "~"
    qsizetype runLength = 0;    // 3 or more
    std::optional<CharacterSpan> language;
};

// Up to three leading spaces, then a run of three or more backticks or "~", then the info text.
std::optional<OpeningFence> openingFence(const MarkdownCharacters& text, CharacterSpan line);
// Up to three leading spaces, a run of the fence character at least as long as the opening run,
// then only blanks.
bool isClosingFence(const MarkdownCharacters& text, CharacterSpan line, const OpeningFence& fence);
// Three or more of one of "-", "*", "_", white space anywhere between.
bool isRule(const MarkdownCharacters& text, CharacterSpan trimmed);

struct HeadingLine {
    int level = 1;
    CharacterSpan text;
};
std::optional<HeadingLine> headingLine(const MarkdownCharacters& text, CharacterSpan trimmed);

// The blank-trimmed cells of a line with a "|", split at every "|" once the outer ones are removed
// (one at each end); empty for a line without "|". A body row may have a single cell.
std::vector<CharacterSpan> tableRowCells(const MarkdownCharacters& text, CharacterSpan line);
// The same for a header or separator line, which needs two cells or more.
std::vector<CharacterSpan> tableCells(const MarkdownCharacters& text, CharacterSpan line);
bool isSeparatorCell(const MarkdownCharacters& text, CharacterSpan cell);
// The header cells of a table whose header line is followed by this separator line.
std::optional<std::vector<CharacterSpan>> tableStart(const MarkdownCharacters& headerLine,
                                                     const MarkdownCharacters& separatorLine);

bool isQuote(const MarkdownCharacters& text, CharacterSpan line);
// The line after its leading spaces, its ">" and one following space.
CharacterSpan stripQuote(const MarkdownCharacters& text, CharacterSpan line);

std::optional<MacMarkdownListItem> bulletItem(const MarkdownCharacters& text, CharacterSpan line);
std::optional<MacMarkdownNumberedItem> numberedItem(const MarkdownCharacters& text, CharacterSpan line);

}  // namespace MacMarkdownParser
