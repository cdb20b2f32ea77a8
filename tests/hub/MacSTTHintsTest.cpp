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
