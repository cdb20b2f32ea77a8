#pragma once

// What holds for the markdown engine on any text, checked by the property test and the fuzz target:
// the blocks' texts come from the input in order, links are well formed and from the input, and
// styling keeps the characters of its input in order (code spans aside from their padding) in
// runs that are never empty. Header-only, so the fuzz target needs no test library.

#include "content/MacMarkdownParser.h"

#include <QString>

#include <optional>

namespace MarkdownInvariants {

// Everything a block was read from, in reading order.
inline QStringList blockTexts(const MacMarkdownBlock& block)
{
    if (const auto* code = std::get_if<MacMarkdownBlock::CodeBlock>(&block.value))
        return {code->language.value_or(QString()), code->code};
    if (const auto* quote = std::get_if<MacMarkdownBlock::Blockquote>(&block.value))
        return quote->lines;
    return block.inlineTexts();
}

// Whether the characters of `part` appear in `whole` in order.
inline bool isSubsequence(QStringView part, QStringView whole)
{
    qsizetype at = 0;
    for (QChar c : part) {
        at = whole.indexOf(c, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

inline std::optional<QString> brokenByStyling(const QString& text)
{
    const MacInlineStyle style{RgbaColour{}, RgbaColour::fromRgb8(1, 2, 3), RgbaColour::fromRgb8(4, 5, 6), 12.8,
                               MacFontWeight::regular};
    const MacStyledText styled = MacMarkdownParser::styledInline(text, style);
    QString shown;
    for (const MacStyledRun& run : styled.runs()) {
        if (run.text.isEmpty())
            return QStringLiteral("an empty run");
        if (run.background) {
            if (run.text.size() < 2 || !run.text.startsWith(u' ') || !run.text.endsWith(u' '))
                return QStringLiteral("an unpadded code run");
            // Code spans that meet (one closing a bold text, the next right after it) join into one
            // run, so padding cannot be told from content there: only the other characters count.
            for (const QChar c : QStringView(run.text).sliced(1, run.text.size() - 2))
                if (c != u' ')
                    shown += c;
        } else {
            shown += run.text;
        }
    }
    if (!isSubsequence(shown, text))
        return QStringLiteral("styled characters not from the text in order: ") + text;
    return std::nullopt;
}

// What broke for this text, or nothing.
inline std::optional<QString> broken(const QString& text)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QList<MacMarkdownBlock> blocks = MacMarkdownParser::parseBlocks(text);
    qsizetype cursor = 0;
    for (const MacMarkdownBlock& block : blocks) {
        for (const QString& blockText : blockTexts(block)) {
            const qsizetype found = normalized.indexOf(blockText, cursor);
            if (found < 0)
                return QStringLiteral("a block text not from the input in order: ") + blockText;
            cursor = found + blockText.size();
        }
        for (const QString& inlineText : block.inlineTexts()) {
            if (std::optional<QString> failure = brokenByStyling(inlineText))
                return failure;
        }
    }
    for (const MacMarkdownLink& link : MacMarkdownParser::linksIn(blocks)) {
        if (link.label.isEmpty() || link.url.isEmpty())
            return QStringLiteral("an empty link label or target");
        if (link.url.contains(u' ') || link.url.contains(u'\n') || link.url.contains(u'\t'))
            return QStringLiteral("white space in a link target: ") + link.url;
        if (!normalized.contains(QChar(u'[') + link.label + QStringLiteral("](")))
            return QStringLiteral("a link label not from the input: ") + link.label;
        if (!normalized.contains(link.url))
            return QStringLiteral("a link target not from the input: ") + link.url;
    }
    // Inline texts need not come from the parser.
    return brokenByStyling(text);
}

}  // namespace MarkdownInvariants
