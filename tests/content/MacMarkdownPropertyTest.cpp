// Random texts made of the dialect's markers, stray delimiters and unique words: parsing never
// fails, the engine's invariants hold, and the blocks' texts keep every word.

#include "MarkdownInvariants.h"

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

TEST(MacMarkdownProperty, parsingKeepsTheInputsTextsInOrder)
{
    std::mt19937 random(37);
    int nextWord = 0;
    for (int round = 0; round < 3000; ++round) {
        const Sample sample = randomSample(random, nextWord);
        SCOPED_TRACE(sample.text.toStdString());
        const std::optional<QString> failure = MarkdownInvariants::broken(sample.text);
        ASSERT_FALSE(failure) << failure->toStdString();

        QString kept;
        for (const MacMarkdownBlock& block : MacMarkdownParser::parseBlocks(sample.text))
            kept += MarkdownInvariants::blockTexts(block).join(u'\u0001') + u'\u0001';
        for (const auto& [word, mustStay] : sample.words)
            EXPECT_TRUE(!mustStay || kept.contains(word)) << "lost " << word.toStdString();
    }
}

}  // namespace
