#include "hub/Suggestion.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Suggestion, verdictAloneIsRiskyWithEmptyTexts)
{
    const auto s = decoded<Suggestion>(R"({"verdict": "draft"})");
    EXPECT_EQ(s.transcript, QString());
    EXPECT_EQ(s.message, QString());
    EXPECT_TRUE(s.risky);
    EXPECT_TRUE(s.tripwireRisky);
    EXPECT_EQ(s.autoSendVoice, std::nullopt);
    EXPECT_EQ(s.wakeMessage, std::nullopt);
    EXPECT_TRUE(s.candidates.isEmpty());
    EXPECT_FALSE(s.heldAnswer);
}

TEST(Suggestion, riskFlagsFollowTheHubsReport)
{
    struct Case {
        const char* name;
        const char* body;
        bool risky;
        bool tripwireRisky;
        std::optional<bool> autoSendVoice;
        bool rejectedSpeaker;
    };
    const Case cases[] = {
        {"clean", R"({"verdict": "v", "risky": false, "tripwire_risky": false, "auto_send_voice": true,
            "verification": "pass", "message": "hello there"})", false, false, true, false},
        {"rejected", R"({"verdict": "v", "risky": false, "tripwire_risky": false, "auto_send_voice": true,
            "verification": "reject", "message": "hello there"})", true, false, true, true},
        {"shellMessage", R"({"verdict": "v", "risky": false, "auto_send_voice": true, "message": "ls && rm"})",
         true, true, true, false},
        {"shellTranscriptTripwireDecides", R"({"verdict": "v", "risky": false, "auto_send_voice": true,
            "tripwire_risky": false, "transcript": "a | b"})", true, false, true, false},
        {"riskyNull", R"({"verdict": "v", "risky": null, "auto_send_voice": true, "tripwire_risky": false})",
         true, false, true, false},
        {"tripwireKeyTurnsOffAutoSend", R"({"verdict": "v", "risky": false, "tripwire_risky": "x"})", true,
         false, false, false},
        {"autoSendNull", R"({"verdict": "v", "risky": false, "auto_send_voice": null})", true, false, false,
         false},
        {"noAutoSendNotRisky", R"({"verdict": "v", "risky": false, "verification": "off"})", false, false,
         std::nullopt, false},
        {"unknownVerification", R"({"verdict": "v", "risky": false, "verification": "maybe",
            "auto_send_voice": true})", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = decoded<Suggestion>(c.body);
        EXPECT_EQ(s.risky, c.risky);
        EXPECT_EQ(s.tripwireRisky, c.tripwireRisky);
        EXPECT_EQ(s.autoSendVoice, c.autoSendVoice);
        EXPECT_EQ(s.rejectedSpeaker, c.rejectedSpeaker);
    }
}

TEST(Suggestion, reportedRiskKeepsWhatWasSent)
{
    EXPECT_EQ(decoded<Suggestion>(R"({"verdict": "v"})").reportedRisk, std::nullopt);
    EXPECT_EQ(decoded<Suggestion>(R"({"verdict": "v", "risky": false})").reportedRisk, false);
    EXPECT_EQ(decoded<Suggestion>(R"({"verdict": "v", "risky": "no"})").reportedRisk, true);
}

TEST(Suggestion, wakeTicketAndMessageMustBeClean)
{
    const QByteArray longTicket = R"({"verdict": "v", "wake_ticket": ")" + QByteArray(4097, 'k') + "\"}";
    EXPECT_EQ(Suggestion::decode(json(longTicket.constData())).wakeTicket, std::nullopt);
    const QByteArray fullTicket = R"({"verdict": "v", "wake_ticket": ")" + QByteArray(4096, 'k') + "\"}";
    EXPECT_EQ(Suggestion::decode(json(fullTicket.constData())).wakeTicket->size(), 4096);
    EXPECT_EQ(decoded<Suggestion>(R"({"verdict": "v", "wake_ticket": "a\u0007"})").wakeTicket, std::nullopt);

    const auto dirty = decoded<Suggestion>(R"({"verdict": "v", "message": "hi\nthere"})");
    EXPECT_EQ(dirty.message, u"hi there"_s);
    EXPECT_EQ(dirty.wakeMessage, std::nullopt);
    EXPECT_EQ(decoded<Suggestion>(R"({"verdict": "v", "message": " hi "})").wakeMessage, u" hi "_s);
}

TEST(Suggestion, strictKeysFailAndCardsDecode)
{
    expectFailurePaths<Suggestion>({
        {"verdictMissing", R"({"message": "m"})", u"Suggestion.verdict"_s},
        {"verdictNumber", R"({"verdict": 1})", u"Suggestion.verdict"_s},
        {"transcriptNumber", R"({"verdict": "v", "transcript": 1})", u"Suggestion.transcript"_s},
        {"indexFraction", R"({"verdict": "v", "index": 2.5})", u"Suggestion.index"_s},
        {"badCandidate", R"({"verdict": "v", "candidates": [{"origin": "m"}]})",
         u"Suggestion.candidates[0] > SessionCard.thread"_s},
        {"statusNumber", R"({"verdict": "v", "status": 3})", u"Suggestion.status"_s},
        {"triedKeys", R"({"verdict": "v", "uncertain": 1, "cooldown_seconds": "2", "owner_enrolled": 0,
            "wake_auto_send": "y", "verification": 3})", u"ok"_s},
    });
    const auto s = decoded<Suggestion>(R"({"verdict": "card", "card": "c1", "index": 1, "status": "raw\u0007",
        "echo": "e\u200B", "sessions": [{"origin": "m", "thread": "t"}], "cooldown_seconds": 2})");
    EXPECT_EQ(s.card, u"c1"_s);
    EXPECT_EQ(s.index, 1);
    EXPECT_EQ(decoded<Suggestion>(R"({"verdict": "card", "index": 4294967297})").index, Q_INT64_C(4294967297));
    EXPECT_EQ(s.speechStatus, u"raw\u0007"_s);
    EXPECT_EQ(s.echo, u"e"_s);
    EXPECT_EQ(s.sessions.size(), 1);
    EXPECT_EQ(s.cooldownSeconds, 2.0);
}
