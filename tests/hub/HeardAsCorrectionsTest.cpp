#include "hub/HeardAsCorrections.h"

#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Corrections = QMap<QString, QString>;

TEST(HeardAsCorrectionsTest, rewritesWholeWordsInAnyCaseLongestFirst)
{
    struct Case {
        const char* name;
        QString transcript;
        Corrections heardAs;
        QString expected;
    };
    const Case cases[] = {
        {"anyLetterCase", u"ask MIRREL now, Mirrel"_s, {{u"mirrel"_s, u"Mirel"_s}}, u"ask Mirel now, Mirel"_s},
        {"notInsideWordsNorBesideDigitsOrUnderscores", u"mirrels mirrel_x 2mirrel xmirrel mirrel"_s,
         {{u"mirrel"_s, u"Mirel"_s}}, u"mirrels mirrel_x 2mirrel xmirrel Mirel"_s},
        {"lettersBeyondAscii", u"Zürich rich érich"_s, {{u"rich"_s, u"Rich"_s}}, u"Zürich Rich érich"_s},
        {"punctuationIsABoundary", u"(mirrel), mirrel's"_s, {{u"mirrel"_s, u"Mirel"_s}}, u"(Mirel), Mirel's"_s},
        {"longerKeyWinsOverItsFirstWord", u"cor vane and cor"_s,
         {{u"cor"_s, u"Core"_s}, {u"cor vane"_s, u"Corvane"_s}}, u"Corvane and Core"_s},
        {"equalLengthsInTextOrder", u"ab cd ef"_s, {{u"cd ef"_s, u"Y"_s}, {u"ab cd"_s, u"X"_s}}, u"X ef"_s},
        // Two characters in four code units come after three in three.
        {"lengthInCharactersNotCodeUnits", u"e\u0301e\u0301"_s,
         {{u"e\u0301e\u0301"_s, u"abc"_s}, {u"abc"_s, u"X"_s}}, u"abc"_s},
        {"laterKeysSeeEarlierResults", u"see dee"_s, {{u"see dee"_s, u"cee"_s}, {u"cee"_s, u"C"_s}}, u"C"_s},
        {"eachKeyOnePass", u"ab"_s, {{u"ab"_s, u"ab ab"_s}}, u"ab ab"_s},
        {"emptyKeySkipped", u"a b"_s, {{QString(), u"X"_s}, {u"a"_s, u"A"_s}}, u"A b"_s},
        {"emptyTranscript", QString(), {{u"a"_s, u"A"_s}}, QString()},
        {"noCorrections", u"as is"_s, {}, u"as is"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applyHeardAs(c.transcript, HeardAsCorrections(c.heardAs)), c.expected);
    }
}

TEST(HeardAsCorrectionsTest, keysAndValuesAreLiteral)
{
    struct Case {
        const char* name;
        QString transcript;
        QString heard;
        QString correct;
        QString expected;
    };
    const Case cases[] = {
        {"dollarAndBackslashInTheValue", u"pay it"_s, u"pay"_s, u"$1 \\1 $0 ${x} C:\\x"_s, u"$1 \\1 $0 ${x} C:\\x it"_s},
        {"plusSigns", u"use c++ now"_s, u"c++"_s, u"C plus plus"_s, u"use C plus plus now"_s},
        {"dotMatchesOnlyADot", u"a.b axb"_s, u"a.b"_s, u"AB"_s, u"AB axb"_s},
        {"brackets", u"call [x] (y) {z}"_s, u"[x] (y) {z}"_s, u"it"_s, u"call it"_s},
        {"alternation", u"a|b a b"_s, u"a|b"_s, u"either"_s, u"either a b"_s},
        {"anchorsAndClasses", u"^\\d$ 5"_s, u"^\\d$"_s, u"digit"_s, u"digit 5"_s},
        {"questionMarkAndStar", u"what? wha"_s, u"what?"_s, u"What?"_s, u"What? wha"_s},
        {"regexOptionsInTheKey", u"(?-i)ab AB"_s, u"(?-i)ab"_s, u"x"_s, u"x AB"_s},
        {"backslashQuote", u"a\\Eb"_s, u"a\\Eb"_s, u"ok"_s, u"ok"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applyHeardAs(c.transcript, HeardAsCorrections({{c.heard, c.correct}})), c.expected);
    }
}

TEST(HeardAsCorrectionsTest, letterCaseFollowsUnicodeCaseFolding)
{
    struct Case {
        const char* name;
        QString transcript;
        QString heard;
        QString expected;
    };
    const Case cases[] = {
        {"kelvinSign", u"\u212Aelvin"_s, u"kelvin"_s, u"OK"_s},
        {"longS", u"\u017Ftop"_s, u"STOP"_s, u"OK"_s},
        {"greekSigmas", u"ΟΔΟΣ οδος οδοσ"_s, u"οδος"_s, u"OK OK OK"_s},
        {"cyrillic", u"ПРИВЕТ"_s, u"привет"_s, u"OK"_s},
        {"shortKey", u"A b"_s, u"a"_s, u"OK b"_s},
        {"shortKeyBeyondTheBasicPlane", u"\U00010400 x"_s, u"\U00010428"_s, u"OK x"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applyHeardAs(c.transcript, HeardAsCorrections({{c.heard, u"OK"_s}})), c.expected);
    }
}

TEST(HeardAsCorrectionsTest, theCorrectionsThatApplyAreFoundAmongThousands)
{
    Corrections heardAs;
    for (int i = 0; i < 2000; ++i)
        heardAs.insert(u"filler%1 word"_s.arg(i), u"F%1"_s.arg(i));
    heardAs.insert(u"mirrel"_s, u"Mirel"_s);
    heardAs.insert(u"cor vane"_s, u"Corvane"_s);
    heardAs.insert(u"\u017Ftop"_s, u"Stop"_s);
    const HeardAsCorrections corrections(heardAs);
    EXPECT_EQ(applyHeardAs(u"MIRREL, FILLER1999 WORD and cor vane; filler7 words STOP"_s, corrections),
              u"Mirel, F1999 and Corvane; filler7 words Stop"_s);
    // A second text after the first compiled everything.
    EXPECT_EQ(applyHeardAs(u"filler0 word mirrel"_s, corrections), u"F0 Mirel"_s);
}

TEST(HeardAsCorrectionsTest, copiesShareOneCompiledFormAndCompareByTheirCorrections)
{
    const Corrections map{{u"mirrel"_s, u"Mirel"_s}};
    const HeardAsCorrections original(map);
    QList<HeardAsCorrections> copies(16, original);
    const QList<QString> results = QtConcurrent::blockingMapped(copies, [](const HeardAsCorrections& copy) {
        return applyHeardAs(u"hi mirrel"_s, copy);
    });
    EXPECT_EQ(results, QList<QString>(16, u"hi Mirel"_s));
    EXPECT_EQ(original, HeardAsCorrections(map));
    EXPECT_NE(original, HeardAsCorrections());
    EXPECT_EQ(HeardAsCorrections(), HeardAsCorrections(Corrections{}));
    EXPECT_TRUE(HeardAsCorrections().isEmpty());
}

}  // namespace
