#include "hub/MacSTTHints.h"

#include "hub/RecordTestSupport.h"

using namespace Qt::StringLiterals;

namespace {

using Corrections = QMap<QString, QString>;

TEST(MacSTTHintsTest, decodesEachFieldOnItsOwn)
{
    const auto hints = decoded<MacSTTHints>(R"({"names": ["Mirel", "", "Cor\nvane"],
        "heard_as": {" mirrel ": "Mirel", "codecs": "  ", "\t": "Tab"}, "language": " en\u200B",
        "verification_enabled": "yes", "auto_send_voice": true, "cooldown_seconds": "2"})");

    EXPECT_EQ(hints.names, (QStringList{u"Mirel"_s, u"Cor vane"_s}));
    EXPECT_EQ(hints.heardAs.map(), (Corrections{{u"mirrel"_s, u"Mirel"_s}}));
    EXPECT_EQ(hints.language, u" en"_s);  // cleaned, not trimmed
    EXPECT_FALSE(hints.verificationEnabled);
    EXPECT_EQ(hints.autoSendVoice, true);
    EXPECT_EQ(hints.cooldownSeconds, std::nullopt);
}

TEST(MacSTTHintsTest, fieldsOfTheWrongShapeTakeTheirDefaults)
{
    struct Case {
        const char* name;
        const char* json;
    };
    const Case cases[] = {
        {"nothing", "{}"},
        {"nameListWithOneForeignEntry", R"({"names": ["Mirel", 3]})"},
        {"namesNotAList", R"({"names": "Mirel"})"},
        {"heardAsWithOneForeignValue", R"({"heard_as": {"mirrel": "Mirel", "x": 1}})"},
        {"heardAsNotAMap", R"({"heard_as": [["mirrel", "Mirel"]]})"},
        {"scalarsOfOtherTypes",
         R"({"language": 7, "verification_enabled": 1, "auto_send_voice": "no", "cooldown_seconds": true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded<MacSTTHints>(c.json), MacSTTHints());
    }
    EXPECT_NE(decodeFailure<MacSTTHints>("[]"), u"ok"_s);
    EXPECT_NE(decodeFailure<MacSTTHints>("\"hints\""), u"ok"_s);
}

TEST(MacSTTHintsTest, namesAndLanguageAreCutTo256Characters)
{
    // "é" written as e and a combining accent is one character of two code units.
    const QByteArray accented = QByteArray(300, 'e').replace("e", "e\xCC\x81");
    const QByteArray text = R"({"names": [")" + accented + R"("], "language": ")" + accented + R"("})";
    const auto hints = decoded<MacSTTHints>(text.constData());
    EXPECT_EQ(hints.names.first(), QString(u"e\u0301"_s).repeated(256));
    EXPECT_EQ(hints.language, QString(u"e\u0301"_s).repeated(256));
}

TEST(MacSTTHintsTest, equalityComparesEveryField)
{
    const char* text = R"({"names": ["A"], "heard_as": {"b": "B"}, "language": "en", "cooldown_seconds": 2})";
    const MacSTTHints hints = decoded<MacSTTHints>(text);
    EXPECT_EQ(hints, decoded<MacSTTHints>(text));
    EXPECT_NE(hints, decoded<MacSTTHints>(R"({"names": ["A"], "heard_as": {"b": "C"}, "language": "en",
        "cooldown_seconds": 2})"));
    EXPECT_NE(hints, decoded<MacSTTHints>(R"({"names": ["A"], "heard_as": {"b": "B"}, "language": "en"})"));
}

TEST(MacSTTHintsTest, whisperPromptKeepsWholeTermsWithinTheLimit)
{
    struct Case {
        const char* name;
        std::optional<QString> title;
        QStringList names;
        QStringList hintNames;
        QString expected;
    };
    const QStringList seven{u"n1"_s, u"n2"_s, u"n3"_s, u"n4"_s, u"n5"_s, u"n6"_s, u"n7"_s};
    const Case cases[] = {
        {"onlyTheProductWords", std::nullopt, {}, {}, u"Claude, Codex, Corvane, Z5"_s},
        {"titleSpellingWinsOverLetterCase", u"Fix build"_s, {u"fix BUILD"_s, u"Aster"_s}, {u"claude"_s},
         u"Fix build, Aster, claude, Codex, Corvane, Z5"_s},
        {"fiveOfEachList", std::nullopt, seven, {u"h1"_s, u"h2"_s, u"h3"_s, u"h4"_s, u"h5"_s, u"h6"_s},
         u"n1, n2, n3, n4, n5, h1, h2, h3, h4, h5, Claude, Codex, Corvane, Z5"_s},
        {"termsCleanedAndBlanksSkipped", u" \tTi\u200Btle\n"_s, {u"  "_s, u"a\nb"_s}, {},
         u"Title, a b, Claude, Codex, Corvane, Z5"_s},
        {"firstTermTooLong", QString(161, u'x'), {}, {}, QString()},
        {"firstTermExactlyAtTheLimit", QString(160, u'x'), {}, {}, QString(160, u'x')},
        {"stopsBeforeTheTermThatWouldPassTheLimit", QString(150, u'x'), {}, {}, QString(150, u'x') + u", Claude"_s},
        {"countsCharactersNotCodeUnits", QString(u"e\u0301"_s).repeated(150), {}, {},
         QString(u"e\u0301"_s).repeated(150) + u", Claude"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString prompt = whisperPrompt(c.title, c.names, c.hintNames, WhisperPromptLimit);
        EXPECT_EQ(prompt, c.expected);
    }
}

TEST(MacSTTHintsTest, whisperPromptTakesAsManyWholeTermsAsFitAnyLimit)
{
    QStringList names;
    for (int length = 1; length <= 36; length += 7)
        names.append(QString(length, QChar(u'a' + length)));
    const QString full = whisperPrompt(u"Title"_s, names, {}, 10000);
    for (qsizetype limit = 0; limit <= full.size(); ++limit) {
        SCOPED_TRACE(limit);
        const QString prompt = whisperPrompt(u"Title"_s, names, {}, limit);
        ASSERT_LE(prompt.size(), limit);
        ASSERT_TRUE(prompt.isEmpty() || prompt == full || full.startsWith(prompt + u", "_s));
        const qsizetype nextTermEnd = full.indexOf(u", "_s, prompt.isEmpty() ? 0 : prompt.size() + 2);
        ASSERT_GT(nextTermEnd < 0 ? full.size() : nextTermEnd, prompt == full ? -1 : limit);
    }
}

TEST(MacSTTHintsTest, recognitionVocabularyTakesTwelveNamesAndAtMostForty)
{
    QStringList names;
    for (int i = 0; i < 50; ++i)
        names.append(u"name%1"_s.arg(i));
    const HeardAsCorrections two(Corrections{{u"b"_s, u"Zed"_s}, {u"a"_s, u"Amy"_s}, {u"c"_s, u"amy"_s}});
    const QStringList vocabulary = recognitionVocabulary(u"Title"_s, names, two);
    EXPECT_EQ(vocabulary.size(), 1 + 12 + 2 + 7);
    EXPECT_EQ(vocabulary.mid(12, 4), (QStringList{u"name11"_s, u"Amy"_s, u"Zed"_s, u"Claude"_s}));
    EXPECT_EQ(vocabulary.last(), u"DeepSeek"_s);

    Corrections many;
    for (int i = 0; i < 50; ++i)
        many.insert(u"k%1"_s.arg(i), u"v%1"_s.arg(i));
    EXPECT_EQ(recognitionVocabulary(std::nullopt, names, HeardAsCorrections(many)).size(), 40);
    EXPECT_EQ(recognitionVocabulary(std::nullopt, {}, {}),
              (QStringList{u"Claude"_s, u"Codex"_s, u"Corvane"_s, u"Z5"_s, u"Antigravity"_s, u"Gemini"_s,
                           u"DeepSeek"_s}));
}

}  // namespace
