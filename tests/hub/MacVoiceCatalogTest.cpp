#include "hub/MacVoiceCatalog.h"

#include "hub/RecordTestSupport.h"

using namespace Qt::StringLiterals;

namespace {

TEST(MacVoiceCatalogTest, decodesVoicesWithTheirStatusAndCleanedNames)
{
    const auto catalog = decoded<MacVoiceCatalog>(R"({"default": "v1", "by_agent": {"claude": "v2"}, "voices": [
        {"id": "v1", "name": "  Mirel\u0007 ", "status": "installed", "preview": "/samples/v1.wav"},
        {"id": "v2", "name": "Aster", "installed": true, "accent": "British"},
        {"id": "v3", "name": "", "installed": false},
        {"id": "v4", "name": "Quill"},
        {"id": "v5", "name": "Loom", "status": "downloading"}]})");

    EXPECT_EQ(catalog.defaultVoice, u"v1"_s);
    EXPECT_EQ(catalog.voices[0].name, u"Mirel"_s);
    EXPECT_EQ(catalog.voices[0].preview, u"/samples/v1.wav"_s);
    const QStringList statuses{u"installed"_s, u"installed"_s, u"unavailable"_s, u"unavailable"_s, u"downloading"_s};
    for (qsizetype i = 0; i < statuses.size(); ++i)
        EXPECT_EQ(catalog.voices[i].status, statuses[i]);
    EXPECT_EQ(catalog.voices[1].accent, u"British"_s);
    EXPECT_EQ(catalog.voiceName(u"v2"_s), u"Aster"_s);
    EXPECT_EQ(catalog.voiceName(u"v3"_s), std::nullopt);  // an empty name counts as none
    EXPECT_EQ(catalog.voiceName(u"v9"_s), std::nullopt);
    EXPECT_TRUE(catalog.isInstalled(u"v2"_s));
    EXPECT_FALSE(catalog.isInstalled(u"v5"_s));
    EXPECT_EQ(catalog.agentVoiceID(u"Claude"_s), u"v2"_s);  // by the lower-cased key
    EXPECT_EQ(catalog.agentVoiceID(u"codex"_s), std::nullopt);
}

TEST(MacVoiceCatalogTest, longNamesAreCutToFortyEightScalars)
{
    const QString name(60, u'x');
    const QByteArray text = R"({"default": "v", "by_agent": {}, "voices": [{"id": "v", "name": ")" + name.toUtf8() + R"("}]})";
    EXPECT_EQ(decoded<MacVoiceCatalog>(text.constData()).voices[0].name, QString(48, u'x'));
}

TEST(MacVoiceCatalogTest, anUnnamedIdIsLabelledCapitalisedCleanedAndCut)
{
    struct Case {
        const char* name;
        QString id;
        QString label;
    };
    const Case cases[] = {
        {"twoLowerCaseWords", u"warm amber"_s, u"Warm Amber"_s},
        {"punctuationSeparatesWords", u"af_heart"_s, u"Af_Heart"_s},
        {"cleanedAndTrimmed", u" nova\u0007\u200B\t"_s, u"Nova"_s},
        // The cut falls on a space after capitalising; the space goes with the trim.
        {"cutToFortyEightThenTrimmed", QString(47, u'a') + u" bcd"_s, u"A"_s + QString(46, u'a')},
        {"cutCountsScalars", u"\U0001F600"_s.repeated(50), u"\U0001F600"_s.repeated(48)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacVoiceCatalog::idLabel(c.id), c.label);
    }
}

TEST(MacVoiceCatalogTest, theLabelIsTheCatalogsNameElseTheIdLabel)
{
    const auto catalog = decoded<MacVoiceCatalog>(
        R"({"default": "v1", "by_agent": {}, "voices": [{"id": "v1", "name": "Mirel"}, {"id": "v2", "name": ""}]})");
    EXPECT_EQ(catalog.label(u"v1"_s), u"Mirel"_s);
    EXPECT_EQ(catalog.label(u"v2"_s), u"V2"_s);
    EXPECT_EQ(catalog.label(u"deep bass"_s), u"Deep Bass"_s);
}

TEST(MacVoiceCatalogTest, oneBadPartFailsTheWholeCatalog)
{
    struct Case {
        const char* name;
        const char* json;
    };
    const Case cases[] = {
        {"defaultMissing", R"({"by_agent": {}, "voices": []})"},
        {"byAgentMissing", R"({"default": "v", "voices": []})"},
        {"byAgentValueNotText", R"({"default": "v", "by_agent": {"a": 1}, "voices": []})"},
        {"voicesMissing", R"({"default": "v", "by_agent": {}})"},
        {"voiceWithoutName", R"({"default": "v", "by_agent": {}, "voices": [{"id": "v"}]})"},
        {"installedAsText", R"({"default": "v", "by_agent": {}, "voices": [{"id": "v", "name": "n", "installed": "yes"}]})"},
        {"installedAsTextBesideAStatus",
         R"({"default": "v", "by_agent": {}, "voices": [{"id": "v", "name": "n", "status": "installed", "installed": "yes"}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(decodeFailure<MacVoiceCatalog>(c.json), u"ok"_s);
    }
}

}  // namespace

TEST(MacVoiceCatalogTest, aSampleHasAPathOnlyWhereTheCatalogAnnouncesItsOwn)
{
    struct Case {
        const char* name;
        QString id;
        QString status;
        std::optional<QString> preview;  // none: the announced path is the expected one
        bool hasPath;
    };
    const QString announced = u"<expected>"_s;
    const Case cases[] = {
        {"lettersDigitsUnderscore", u"amber_2"_s, u"installed"_s, announced, true},
        {"hyphenAndLongestId", u"a-"_s + QString(62, u'b'), u"installed"_s, announced, true},
        {"singleLetter", u"a"_s, u"installed"_s, announced, true},
        {"noPreview", u"amber_2"_s, u"installed"_s, std::nullopt, false},
        {"otherPath", u"amber_2"_s, u"installed"_s, u"/v1/voices/amber_2/preview.mp3"_s, false},
        {"upperCase", u"Amber"_s, u"installed"_s, announced, false},
        {"leadingDigit", u"2amber"_s, u"installed"_s, announced, false},
        {"tooLong", u"a"_s + QString(64, u'b'), u"installed"_s, announced, false},
        {"slashInId", u"a/b"_s, u"installed"_s, announced, false},
        {"trailingNewline", u"amber\n"_s, u"installed"_s, announced, false},
        {"notInstalled", u"amber_2"_s, u"downloadable"_s, announced, false},
        {"unavailable", u"amber_2"_s, u"unavailable"_s, announced, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = u"/v1/voices/"_s + c.id + u"/preview.m4a"_s;
        MacVoiceCatalog::Voice voice{c.id, u"Amber"_s, std::nullopt, c.status,
                                     c.preview == announced ? std::optional(expected) : c.preview};
        EXPECT_EQ(voice.previewPath(), c.hasPath ? std::optional(expected) : std::nullopt);
    }
}
