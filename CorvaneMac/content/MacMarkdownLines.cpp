/*
 * Tests a line against each construct of the dialect and cuts out the parts a block keeps: spans
 * for fences, headings, cells and quotes, finished strings for list items. The functions hold no
 * state and report a mismatch as nullopt, false or an empty vector, upon which BlockReader tries
 * its next rule. That order matters, since "- - -" passes both isRule and bulletItem and is a rule
 * only because isRule is asked first. Spans count characters of the MarkdownCharacters they came
 * from and must be read with that same object.
 */
#include "content/MacMarkdownLines.h"

namespace MacMarkdownParser {

namespace {

// A tab stops the scan, so a fence or quote behind a tab is not recognised. A line of spaces
// yields line.end, which callers must rule out before reading a character there.
qsizetype skipSpaces(const MarkdownCharacters& text, CharacterSpan line)
{
    qsizetype at = line.begin;
    while (at < line.end && text.is(at, u' '))
        ++at;
    return at;
}

qsizetype skipSpacesAndTabs(const MarkdownCharacters& text, CharacterSpan line)
{
    qsizetype at = line.begin;
    while (at < line.end && (text.is(at, u' ') || text.is(at, u'\t')))
        ++at;
    return at;
}

// What follows a heading, bullet or number marker: it must begin with a space or a tab, and its
// blank-trimmed form, the content, must not be empty.
std::optional<CharacterSpan> markerContent(const MarkdownCharacters& text, CharacterSpan rest)
{
    // The required blank keeps "#tag", "-5" and "1.5" as ordinary text.
    if (rest.isEmpty() || !(text.is(rest.begin, u' ') || text.is(rest.begin, u'\t')))
        return std::nullopt;
    const CharacterSpan content = text.blankTrimmed(rest);
    if (content.isEmpty())
        return std::nullopt;
    return content;
}

// The first piece of the span split at white space, when there is one.
std::optional<CharacterSpan> firstWord(const MarkdownCharacters& text, CharacterSpan span)
{
    qsizetype begin = span.begin;
    while (begin < span.end && text.isWhiteSpace(begin))
        ++begin;
    if (begin == span.end)
        return std::nullopt;
    qsizetype end = begin;
    while (end < span.end && !text.isWhiteSpace(end))
        ++end;
    return CharacterSpan{begin, end};
}

// "[x] ", "[X] " or "[ ] " at the start of the span: done, done or open.
std::optional<bool> taskMarker(const MarkdownCharacters& text, CharacterSpan span)
{
    const qsizetype at = span.begin;
    // The size test comes first so that the reads up to at + 3 stay inside the span. As the
    // content arrives trimmed, "- [ ]" with nothing after it has only three characters and stays a
    // plain bullet with the text "[ ]".
    if (span.size() < 4 || !text.is(at, u'[') || !text.is(at + 2, u']') || !text.is(at + 3, u' '))
        return std::nullopt;
    if (text.is(at + 1, u'x') || text.is(at + 1, u'X'))
        return true;
    if (text.is(at + 1, u' '))
        return false;
    return std::nullopt;
}

// Whether the line holds dashes and otherwise only bars, colons and blanks, as a separator row
// does: most lines do not, and are turned down before any cell is cut.
bool mayBeSeparatorRow(const MarkdownCharacters& line)
{
    // Passing is necessary but not sufficient: "---" gets through here and is turned down later
    // for having no cells.
    bool dash = false;
    for (qsizetype at = 0; at < line.size(); ++at) {
        if (line.is(at, u'-'))
            dash = true;
        else if (!line.is(at, u'|') && !line.is(at, u':') && !line.isBlank(at))
            return false;
    }
    return dash;
}

}  // namespace

std::optional<OpeningFence> openingFence(const MarkdownCharacters& text, CharacterSpan line)
{
    const qsizetype at = skipSpaces(text, line);
    if (at - line.begin >= 4 || at == line.end)
        return std::nullopt;
    char16_t character = 0;
    if (text.is(at, u'`'))
        character = u'`';
    else if (text.is(at, u'~'))
        character = u'~';
    else
        return std::nullopt;
    const qsizetype runLength = text.runLength(character, at, line.end);
    if (runLength < 3)
        return std::nullopt;
    const CharacterSpan info = text.blankTrimmed({at + runLength, line.end});
    // A backtick in the info text means a code span such as "```a```" on one line, which must not
    // swallow the lines below as a code block. A "~" fence has no such limit.
    if (character == u'`' && text.find(u'`', info.begin, info.end) != info.end)
        return std::nullopt;
    return OpeningFence{character, runLength, firstWord(text, info)};
}

bool isClosingFence(const MarkdownCharacters& text, CharacterSpan line, const OpeningFence& fence)
{
    const qsizetype at = skipSpaces(text, line);
    if (at - line.begin > 3)
        return false;
    const qsizetype runLength = text.runLength(fence.character, at, line.end);
    // A run of four closes a fence of three, but three do not close a fence of four, so a longer
    // fence can hold shorter ones as content.
    return runLength >= fence.runLength && text.blankTrimmed({at + runLength, line.end}).isEmpty();
}

bool isRule(const MarkdownCharacters& text, CharacterSpan trimmed)
{
    qsizetype count = 0;
    char16_t marker = 0;
    for (qsizetype at = trimmed.begin; at < trimmed.end; ++at) {
        if (text.isWhiteSpace(at))
            continue;
        // The first mark settles the marker and all later ones must equal it: "* * *" is a rule,
        // "*-*" is not.
        if (count == 0) {
            if (text.is(at, u'-'))
                marker = u'-';
            else if (text.is(at, u'*'))
                marker = u'*';
            else if (text.is(at, u'_'))
                marker = u'_';
            else
                return false;
        } else if (!text.is(at, marker)) {
            return false;
        }
        ++count;
    }
    return count >= 3;
}

std::optional<HeadingLine> headingLine(const MarkdownCharacters& text, CharacterSpan trimmed)
{
    const qsizetype level = text.runLength(u'#', trimmed.begin, trimmed.end);
    // Five or more "#" are refused outright, not cut down to level 4. Closing marks are kept: "##
    // a ##" has the text "a ##".
    if (level < 1 || level > 4)
        return std::nullopt;
    const std::optional<CharacterSpan> content = markerContent(text, {trimmed.begin + level, trimmed.end});
    if (!content)
        return std::nullopt;
    return HeadingLine{int(level), *content};
}

std::vector<CharacterSpan> tableRowCells(const MarkdownCharacters& text, CharacterSpan line)
{
    CharacterSpan row = text.blankTrimmed(line);
    if (text.find(u'|', row.begin, row.end) == row.end)
        return {};
    // Emptiness is checked before each end, so a lone "|" loses its bar once and the span cannot
    // turn inside out. It still gives one empty cell, so an empty result only ever means no bar,
    // which is what ends a table in readTable.
    if (!row.isEmpty() && text.is(row.begin, u'|'))
        ++row.begin;
    if (!row.isEmpty() && text.is(row.end - 1, u'|'))
        --row.end;
    std::vector<CharacterSpan> cells;
    // The cell is stored before the end test, so the last one is kept too: "a||b" gives "a", an
    // empty cell and "b".
    for (qsizetype from = row.begin;;) {
        const qsizetype bar = text.find(u'|', from, row.end);
        cells.push_back(text.blankTrimmed({from, bar}));
        if (bar == row.end)
            break;
        from = bar + 1;
    }
    return cells;
}

std::vector<CharacterSpan> tableCells(const MarkdownCharacters& text, CharacterSpan line)
{
    std::vector<CharacterSpan> cells = tableRowCells(text, line);
    if (cells.size() < 2)
        return {};
    return cells;
}

bool isSeparatorCell(const MarkdownCharacters& text, CharacterSpan cell)
{
    // Colons are accepted at either end and dropped: ":---:" leaves three dashes and passes, ":--"
    // leaves two and fails.
    while (cell.begin < cell.end && text.is(cell.begin, u':'))
        ++cell.begin;
    while (cell.end > cell.begin && text.is(cell.end - 1, u':'))
        --cell.end;
    return cell.size() >= 3 && text.runLength(u'-', cell.begin, cell.end) == cell.size();
}

std::optional<std::vector<CharacterSpan>> tableStart(const MarkdownCharacters& headerLine,
                                                     const MarkdownCharacters& separatorLine)
{
    // This cheap test goes first because endsParagraph may ask about every line of a paragraph.
    if (!mayBeSeparatorRow(separatorLine))
        return std::nullopt;
    std::vector<CharacterSpan> headers = tableCells(headerLine, headerLine.all());
    if (headers.empty())
        return std::nullopt;
    const std::vector<CharacterSpan> separators = tableCells(separatorLine, separatorLine.all());
    // Surplus separator cells are allowed, though each must still be well formed; the header alone
    // sets the column count.
    if (separators.size() < headers.size())
        return std::nullopt;
    for (const CharacterSpan& cell : separators)
        if (!isSeparatorCell(separatorLine, cell))
            return std::nullopt;
    return headers;
}

bool isQuote(const MarkdownCharacters& text, CharacterSpan line)
{
    const qsizetype at = skipSpaces(text, line);
    return at < line.end && text.is(at, u'>');
}

CharacterSpan stripQuote(const MarkdownCharacters& text, CharacterSpan line)
{
    // Expects a line that isQuote accepted, as the + 1 steps over its ">". Only one space goes, so
    // ">   a" keeps two; a bare ">" gives an empty span.
    qsizetype at = skipSpaces(text, line) + 1;
    if (at < line.end && text.is(at, u' '))
        ++at;
    return {std::min(at, line.end), line.end};
}

std::optional<MacMarkdownListItem> bulletItem(const MarkdownCharacters& text, CharacterSpan line)
{
    const qsizetype at = skipSpacesAndTabs(text, line);
    if (at == line.end || !(text.is(at, u'-') || text.is(at, u'*') || text.is(at, u'\u2022')))
        return std::nullopt;
    const std::optional<CharacterSpan> content = markerContent(text, {at + 1, line.end});
    if (!content)
        return std::nullopt;
    // The text after a task marker is not trimmed again: "- [x]  a" yields " a".
    if (const std::optional<bool> checked = taskMarker(text, *content))
        return MacMarkdownListItem{text.text({content->begin + 4, content->end}), checked};
    return MacMarkdownListItem{text.text(*content), std::nullopt};
}

std::optional<MacMarkdownNumberedItem> numberedItem(const MarkdownCharacters& text, CharacterSpan line)
{
    const qsizetype begin = skipSpacesAndTabs(text, line);
    qsizetype end = begin;
    while (end < line.end && text.isNumber(end))
        ++end;
    // The limit of four digits also keeps the sum below within int, at most 9999.
    if (end == begin || end - begin > 4 || end == line.end || !(text.is(end, u'.') || text.is(end, u')')))
        return std::nullopt;
    int number = 0;
    for (qsizetype at = begin; at < end; ++at) {
        // isNumber accepts more than ASCII digits, so a run holding any other numeral is refused
        // as a whole.
        if (!text.isAsciiDigit(at))
            return std::nullopt;
        number = number * 10 + int(text.firstScalar(at) - U'0');
    }
    const std::optional<CharacterSpan> content = markerContent(text, {end + 1, line.end});
    if (!content)
        return std::nullopt;
    return MacMarkdownNumberedItem{number, text.text(*content)};
}

}  // namespace MacMarkdownParser
