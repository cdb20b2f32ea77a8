/*
 * Compares how MarkdownCharacters divides a text into characters with Qt's own grapheme finder,
 * first on picked texts, then on random mixes, and finally reads properties of single characters
 * by index. Both helpers return the starts of the characters in UTF-16 units, so their lists can
 * be compared directly.
 */
#include "content/MarkdownCharacters.h"

#include "platform/TextHelpers.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace {

// The whole text through Qt's grapheme rules, except that a surrogate pair is never split (Qt
// 6.4 splits one after a Devanagari letter).
QList<qsizetype> boundariesByTheRules(const QString& text)
{
    QList<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at < text.size() && at != -1; at = finder.toNextBoundary()) {
        // Drops only a boundary between a high and a low surrogate; lone surrogates keep theirs.
        if (at == 0 || !text[at].isLowSurrogate() || !text[at - 1].isHighSurrogate())
            starts.append(at);
    }
    return starts;
}

QList<qsizetype> boundaries(const QString& text)
{
    const MarkdownCharacters characters(text);
    QList<qsizetype> starts;
    for (qsizetype i = 0; i < characters.size(); ++i)
        starts.append(characters.offset(i));
    // The offset one past the last character is the text's end, so a character's end can be read
    // as the next one's offset.
    EXPECT_EQ(characters.offset(characters.size()), text.size());
    return starts;
}

TEST(MarkdownCharacters, segmentsLikeTheGraphemeRules)
{
    const QStringList texts = {
        u""_s, u"plain ascii"_s, u"a\r\nb\r"_s, u"e\u0301 *\u0301"_s, u"caf\u00E9 \u00BD"_s,
        u"\U0001F468\u200D\U0001F469\u200D\U0001F467!"_s, u"\U0001F1E9\U0001F1EA\U0001F1EB"_s,
        u"\u00A9\u200D\U0001F600"_s, u"\u06001 x"_s, u"\u1100\u1161\u11A8a"_s, u"a\u200Db"_s,
        u"\xD800 lone \xDC00"_s, u"\u0915\u094D\u0937"_s, u"\r\u0301\n\u0301"_s,
        u"fixed \u2014 \u2705 then e\u0301 and \u274C"_s, u"\u2014\u0301\u2705\uFE0F"_s,
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(boundaries(text), boundariesByTheRules(text));
    }
    // Written out by hand: the letter takes one unit and the regional indicator two, so x starts
    // at 3.
    EXPECT_EQ(boundaries(u"\u0915\U0001F1E6x"_s), (QList<qsizetype>{0, 1, 3}));
}

// Devanagari stays out: Qt tailors its clusters by what else the text holds, so no stretch of a
// text could agree with the whole.
TEST(MarkdownCharacters, segmentsRandomMixesLikeTheGraphemeRules)
{
    const QList<char32_t> pieces = {U'a', U' ', U'\n', U'\r', U'*', U'`', 0x301, 0x200D, 0xFE0F, 0x1F600, 0x1F1E6,
                                    0x1F1E7, 0x600, 0x1100, 0x1161, 0x11A8, 0xA9, 0x2022, 0xE9, 0xD800, 0xDC00,
                                    0x2014, 0x2705};
    // A fixed seed repeats the same texts on each run; lengths run from 0 to 11, so empty texts
    // occur too.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = int(random() % 12);
        for (int i = 0; i < length; ++i)
            appendCodePoint(text, pieces[qsizetype(random() % pieces.size())]);
        // The trace shows code units in hex, because lone surrogates and joiners wouldn't be
        // readable as text.
        QString units;
        for (QChar unit : text)
            units += QString::number(unit.unicode(), 16) + u' ';
        SCOPED_TRACE(units.toStdString());
        ASSERT_EQ(boundaries(text), boundariesByTheRules(text));
    }
}

TEST(MarkdownCharacters, readsPropertiesOfTheFirstScalar)
{
    // Eleven units make nine characters: the "a" with its mark and the digit beyond the basic
    // plane take two units each.
    const MarkdownCharacters text(u"a\u0301\u00BD\u0663 \t\u3000\n\U0001D7D8_"_s);
    EXPECT_EQ(text.size(), 9);
    EXPECT_TRUE(text.isLetterOrNumber(0));
    EXPECT_FALSE(text.is(0, u'a'));  // "a" with a mark is another character
    EXPECT_TRUE(text.isNumber(1) && text.isNumber(2) && !text.isAsciiDigit(2));
    EXPECT_TRUE(text.isBlank(3) && text.isBlank(4) && text.isBlank(5));
    EXPECT_TRUE(text.isWhiteSpace(6) && !text.isBlank(6));
    EXPECT_TRUE(text.isNumber(7));  // outside the basic plane
    EXPECT_FALSE(text.isLetterOrNumber(8) || text.isWhiteSpace(8));
    // The range counts characters and its end is exclusive: {1, 3} gives characters 1 and 2, which
    // start at unit 2.
    EXPECT_EQ(text.view({1, 3}), u"\u00BD\u0663"_s);
}

}  // namespace
