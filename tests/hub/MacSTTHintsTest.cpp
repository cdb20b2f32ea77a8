#include "hub/MacSTTHints.h"

#include "hub/RecordTestSupport.h"

using namespace Qt::StringLiterals;

namespace {

TEST(MacSTTHintsTest, decodesEachFieldOnItsOwn)
{
    const auto hints = decoded<MacSTTHints>(R"({"names": ["Mirel", "", "Cor\nvane"],
        "heard_as": {" mirrel ": "Mirel", "codecs": "  "}, "language": "en",
        "verification_enabled": "yes", "auto_send_voice": true, "cooldown_seconds": "2"})");

    EXPECT_EQ(hints.names, (QStringList{u"Mirel"_s, u"Cor vane"_s}));
    EXPECT_EQ(hints.heardAs, (QMap<QString, QString>{{u"mirrel"_s, u"Mirel"_s}}));
    EXPECT_EQ(hints.language, u"en"_s);
    EXPECT_FALSE(hints.verificationEnabled);
    EXPECT_EQ(hints.autoSendVoice, true);
    EXPECT_EQ(hints.cooldownSeconds, std::nullopt);
}

TEST(MacSTTHintsTest, aListWithOneForeignEntryIsDroppedWholeAndNamesAreCut)
{
    EXPECT_TRUE(decoded<MacSTTHints>(R"({"names": ["Mirel", 3]})").names.isEmpty());
    const QByteArray text = R"({"names": [")" + QByteArray(300, 'n') + R"("]})";
    EXPECT_EQ(decoded<MacSTTHints>(text.constData()).names.first().size(), 256);
    EXPECT_NE(decodeFailure<MacSTTHints>("[]"), u"ok"_s);
}

}  // namespace

namespace {

TEST(MacSTTHintsTest, heardAsRewritesWholeWordsLongestFirstAndLiterally)
{
    struct Case {
        const char* name;
        QString transcript;
        QMap<QString, QString> heardAs;
        QString expected;
    };
    const Case cases[] = {
        {"anyCase", u"ask MIRREL now"_s, {{u"mirrel"_s, u"Mirel"_s}}, u"ask Mirel now"_s},
        {"notInsideWords", u"mirrels mirrel_x 2mirrel mirrel"_s, {{u"mirrel"_s, u"Mirel"_s}},
         u"mirrels mirrel_x 2mirrel Mirel"_s},
        {"longerFirst", u"cor vane and cor"_s, {{u"cor"_s, u"Core"_s}, {u"cor vane"_s, u"Corvane"_s}},
         u"Corvane and Core"_s},
        {"valueLiteral", u"pay it"_s, {{u"pay"_s, u"$1 \\1 C:\\x"_s}}, u"$1 \\1 C:\\x it"_s},
        {"patternCharacters", u"use c++ now"_s, {{u"c++"_s, u"C plus plus"_s}}, u"use C plus plus now"_s},
        {"emptyMap", u"as is"_s, {}, u"as is"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applyHeardAs(c.transcript, c.heardAs), c.expected);
    }
}

TEST(MacSTTHintsTest, whisperPromptKeepsWholeTermsWithinTheLimit)
{
    EXPECT_EQ(whisperPrompt(std::nullopt, {}, {}, 160), u"Claude, Codex, Corvane, Z5"_s);
    EXPECT_EQ(whisperPrompt(u"Fix build"_s, {u"fix BUILD"_s, u"Aster"_s}, {u"claude"_s}, 160),
              u"Fix build, Aster, claude, Codex, Corvane, Z5"_s);
    EXPECT_EQ(whisperPrompt(QString(161, u'x'), {}, {}, 160), QString());
    const QString prompt = whisperPrompt(QString(150, u'x'), {}, {}, 160);
    EXPECT_EQ(prompt, QString(150, u'x') + u", Claude"_s);
}

TEST(MacSTTHintsTest, recognitionVocabularyTakesTwelveNamesAndAtMostForty)
{
    QStringList names;
    for (int i = 0; i < 50; ++i)
        names.append(u"name%1"_s.arg(i));
    const QStringList vocabulary = recognitionVocabulary(u"Title"_s, names, {{u"b"_s, u"Zed"_s}, {u"a"_s, u"Amy"_s}});
    EXPECT_EQ(vocabulary.size(), 1 + 12 + 2 + 7);
    EXPECT_EQ(vocabulary.mid(13, 3), (QStringList{u"Amy"_s, u"Zed"_s, u"Claude"_s}));
    QMap<QString, QString> many;
    for (int i = 0; i < 50; ++i)
        many.insert(u"k%1"_s.arg(i), u"v%1"_s.arg(i));
    EXPECT_EQ(recognitionVocabulary(std::nullopt, names, many).size(), 40);
}

}  // namespace
