// Random texts made of the dialect's markers, stray delimiters and unique words: parsing never
// fails, the blocks' texts come from the input in order and keep every word, and styling keeps
// the characters of each inline text in order.

#include "content/MacMarkdownParser.h"

#include "MarkdownPrinting.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace {

const QStringList LinePrefixes = {
    u""_s, u""_s, u" "_s, u"    "_s, u"\t"_s, u"> "_s, u">"_s, u"- "_s, u"* "_s, u"\u2022 "_s, u"1. "_s,
    u"22) "_s, u"# "_s, u"#### "_s, u"```"_s, u"~~~"_s, u"   ```"_s, u"| "_s, u"---"_s, u"***"_s,
    u"- [x] "_s, u"- [ ] "_s, u"|---|---|"_s, u":--- | ---:"_s,
};
const QStringList Pieces = {
    u" "_s, u" "_s, u"|"_s, u"*"_s, u"**"_s, u"_"_s, u"__"_s, u"`"_s, u"``"_s, u"~~"_s, u"["_s, u"]"_s,
    u"]("_s, u"("_s, u")"_s, u"\\"_s, u"#"_s, u"-"_s, u":"_s, u"\t"_s, u"\u00E9"_s, u"\U0001F600"_s,
    u"e\u0301"_s, u"\u3000"_s,
};
const QStringList LineBreaks = {u"\n"_s, u"\n"_s, u"\n"_s, u"\r\n"_s, u"\r"_s, u"\n\n"_s};

struct Sample {
    QString text;
    // Each word once, with whether the block texts must keep it: words on fence-opening lines
    // (info words after the first) and on table lines (cells past the header count) may go.
    QList<std::pair<QString, bool>> words;
};

Sample randomSample(std::mt19937& random, int& nextWord)
{
    const auto pick = [&](const QStringList& list) { return list[qsizetype(random() % list.size())]; };
    Sample sample;
    const int lineCount = 1 + int(random() % 10);
    for (int line = 0; line < lineCount; ++line) {
        const QString prefix = pick(LinePrefixes);
        QString text = prefix;
        QStringList words;
        const int pieceCount = int(random() % 9);
        for (int piece = 0; piece < pieceCount; ++piece) {
            if (random() % 3 == 0) {
                words.append(u"w%1z"_s.arg(nextWord++));
                text += words.last();
            } else {
                text += pick(Pieces);
            }
        }
        const bool mayDrop = prefix.trimmed().startsWith(u"```"_s) || prefix.startsWith(u"~~~"_s) || text.contains(u'|');
        for (const QString& word : words)
            sample.words.append({word, !mayDrop});
        sample.text += text;
        if (line + 1 < lineCount)
            sample.text += pick(LineBreaks);
    }
    return sample;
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

// Whether the characters of `part` appear in `whole` in order.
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
    const MacInlineStyle style{RgbaColour{}, RgbaColour::fromRgb8(1, 2, 3), RgbaColour::fromRgb8(4, 5, 6), 12.8,
                               MacFontWeight::regular};
    const MacStyledText styled = MacMarkdownParser::styledInline(text, style);
    QString shown;
    for (const MacStyledRun& run : styled.runs())
        shown += run.background ? run.text.mid(1, run.text.size() - 2) : run.text;
    ASSERT_TRUE(isSubsequence(shown, text)) << text.toStdString();
}

TEST(MacMarkdownProperty, parsingKeepsTheInputsTextsInOrder)
{
    std::mt19937 random(37);
    int nextWord = 0;
    for (int round = 0; round < 3000; ++round) {
        const Sample sample = randomSample(random, nextWord);
        QString normalized = sample.text;
        normalized.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
        SCOPED_TRACE(normalized.toStdString());

        const QList<MacMarkdownBlock> blocks = MacMarkdownParser::parseBlocks(sample.text);
        QString kept;
        qsizetype cursor = 0;
        for (const MacMarkdownBlock& block : blocks) {
            for (const QString& text : blockTexts(block)) {
                const qsizetype found = normalized.indexOf(text, cursor);
                ASSERT_GE(found, 0) << "not in order: " << text.toStdString();
                cursor = found + text.size();
                kept += text + u'\u0001';
            }
            for (const QString& text : block.inlineTexts())
                checkStyling(text);
        }
        for (const auto& [word, mustStay] : sample.words)
            EXPECT_TRUE(!mustStay || kept.contains(word)) << "lost " << word.toStdString();

        for (const MacMarkdownLink& link : MacMarkdownParser::linksIn(blocks)) {
            EXPECT_TRUE(normalized.contains(u'[' + link.label + u"]("_s)) << link.label.toStdString();
            EXPECT_FALSE(link.url.isEmpty() || link.url.contains(u' '));
        }
    }
}

}  // namespace
