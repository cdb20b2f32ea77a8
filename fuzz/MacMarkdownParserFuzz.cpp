// Parses any text as a message and styles every inline text, checking that the blocks' texts come
// from the input in order, that links are well formed, and that styling keeps the characters of its
// input in order (code spans aside from their padding). The whole input is styled as one inline
// text as well, since inline texts need not come from the parser.
//
// Input: the message as UTF-8 (invalid sequences read as U+FFFD).

#include "content/MacMarkdownParser.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "MacMarkdownParserFuzz: %s\n", what);
        std::abort();
    }
}

const MacInlineStyle Style{RgbaColour{}, RgbaColour::fromRgb8(1, 2, 3), RgbaColour::fromRgb8(4, 5, 6), 12.8,
                           MacFontWeight::regular};

bool isSubsequence(QStringView part, QStringView whole)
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

void checkStyling(const QString& text)
{
    const MacStyledText styled = MacMarkdownParser::styledInline(text, Style);
    QString shown;
    for (const MacStyledRun& run : styled.runs()) {
        check(!run.text.isEmpty(), "an empty run");
        if (run.background) {
            check(run.text.size() >= 2 && run.text.startsWith(u' ') && run.text.endsWith(u' '), "an unpadded code run");
            shown += run.text.mid(1, run.text.size() - 2);
        } else {
            shown += run.text;
        }
    }
    check(isSubsequence(shown, text), "styled characters not from the text in order");
}

// Everything a block was read from, in reading order.
QStringList blockTexts(const MacMarkdownBlock& block)
{
    if (const auto* code = std::get_if<MacMarkdownBlock::CodeBlock>(&block.value))
        return {code->language.value_or(QString()), code->code};
    if (const auto* quote = std::get_if<MacMarkdownBlock::Blockquote>(&block.value))
        return quote->lines;
    return block.inlineTexts();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');

    const QList<MacMarkdownBlock> blocks = MacMarkdownParser::parseBlocks(text);
    qsizetype cursor = 0;
    for (const MacMarkdownBlock& block : blocks) {
        for (const QString& blockText : blockTexts(block)) {
            const qsizetype found = normalized.indexOf(blockText, cursor);
            check(found >= 0, "a block text not from the input in order");
            cursor = found + blockText.size();
        }
        for (const QString& inlineText : block.inlineTexts())
            checkStyling(inlineText);
    }

    for (const MacMarkdownLink& link : MacMarkdownParser::linksIn(blocks)) {
        check(!link.label.isEmpty() && !link.url.isEmpty(), "an empty link label or target");
        check(!link.url.contains(u' ') && !link.url.contains(u'\n') && !link.url.contains(u'\t'), "white space in a target");
        check(normalized.contains(link.url), "a target not from the input");
    }
    checkStyling(text);
    return 0;
}
