#include "hub/MachineInfo.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MachineInfo, originAloneDecodesWithDefaults)
{
    const auto machine = decoded<MachineInfo>(R"({"origin": "m1"})");
    EXPECT_EQ(machine.name, u"m1"_s);
    EXPECT_FALSE(machine.online);
    EXPECT_FALSE(machine.z5);
    EXPECT_EQ(machine.summary, std::nullopt);
    EXPECT_EQ(machine.start, std::nullopt);
    EXPECT_EQ(machine.unavailableReason(), u"This machine can't run agents."_s);
}

TEST(MachineInfo, triedFieldsNeverFailTheMachine)
{
    expectFailurePaths<MachineInfo>({
        {"originMissing", R"({"name": "n"})", u"MachineInfo.origin"_s},
        {"originNumber", R"({"origin": 1})", u"MachineInfo.origin"_s},
        {"everythingElseWrong", R"({"origin": "m", "name": 1, "platform": 2, "form": [], "online": "yes",
            "z5": 1, "summary": "x", "start": "no", "future": true})", u"ok"_s},
    });
    const auto machine = decoded<MachineInfo>(R"({"origin": "m", "name": 1, "online": "yes", "summary": "x"})");
    EXPECT_EQ(machine.name, u"m"_s);
    EXPECT_FALSE(machine.online);
    EXPECT_EQ(machine.summary, std::nullopt);
}

TEST(MachineInfo, nameIsCleanedAndCutPlatformKept)
{
    const QByteArray body = R"({"origin": "m", "name": "St\u200Budio)" + QByteArray(300, 'x') + R"(", "platform": "mac\u0007"})";
    const auto machine = MachineInfo::decode(json(body.constData()));
    EXPECT_EQ(machine.name.size(), 256);
    EXPECT_TRUE(machine.name.startsWith(u"Studiox"_s));
    EXPECT_EQ(machine.platform, u"mac\u0007"_s);
}

TEST(MachineInfo, unavailableReasonChecksStartThenAgentsThenOnline)
{
    struct Case {
        const char* name;
        const char* body;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {"readOnly", R"({"origin": "m", "start": false, "z5": true, "online": true})", u"This machine is read-only."_s},
        {"offline", R"({"origin": "m", "z5": true, "online": false})", u"This machine is offline."_s},
        {"available", R"({"origin": "m", "z5": true, "online": true, "start": true})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded<MachineInfo>(c.body).unavailableReason(), c.reason);
    }
}

TEST(SummarySetting, decodesFromAnyObject)
{
    EXPECT_EQ(decoded<SummarySetting>(R"({})"), (SummarySetting{u"claude"_s, std::nullopt, {}}));
    EXPECT_EQ(decoded<SummarySetting>(R"({"mode": null, "model": 3, "local_models": ["a", 1]})"),
              (SummarySetting{u"claude"_s, std::nullopt, {}}));
    EXPECT_EQ(decoded<SummarySetting>(R"({"mode": "local", "model": "m", "local_models": ["a"]})"),
              (SummarySetting{u"local"_s, u"m"_s, {u"a"_s}}));
}

TEST(MachineInfo, encodesAndDecodesBack)
{
    const auto full = decoded<MachineInfo>(R"({"origin": "m", "name": "Studio", "platform": "linux", "form": "desktop",
        "online": true, "z5": true, "summary": {"mode": "local", "model": "q", "local_models": ["q"]}, "start": true})");
    EXPECT_EQ(roundTrip(full), full);
    const auto bare = decoded<MachineInfo>(R"({"origin": "m"})");
    EXPECT_EQ(roundTrip(bare), bare);
    const QJsonObject encoded = bare.encode();
    EXPECT_EQ(encoded.keys(), (QStringList{u"name"_s, u"online"_s, u"origin"_s, u"z5"_s}));
    EXPECT_EQ(SummarySetting().encode().keys(), (QStringList{u"local_models"_s, u"mode"_s}));
}

TEST(MachineInfo, listReplyFailsAsAWhole)
{
    EXPECT_EQ(MachineInfo::decodeList(json(R"({"machines": [{"origin": "a"}, {"origin": "b"}]})")).size(), 2);
    EXPECT_THROW(MachineInfo::decodeList(json(R"({"machines": [{"origin": "a"}, {"name": "b"}]})")), DecodeError);
    EXPECT_THROW(MachineInfo::decodeList(json(R"({})")), DecodeError);
}

TEST(MachineInfo, modelNamesAndSummaryLabels)
{
    EXPECT_EQ(prettyModelName(u"llama3.2:3b"_s), u"Llama3.2 3B"_s);
    EXPECT_EQ(prettyModelName(u"qwen2.5:7b"_s), u"Qwen2.5 7B"_s);
    EXPECT_EQ(prettyModelName(u"a:x:y"_s), u"A X:Y"_s);
    EXPECT_EQ(prettyModelName(u":x"_s), u" X"_s);
    EXPECT_EQ(prettyModelName(u"gpt-4o"_s), u"gpt-4o"_s);
    EXPECT_EQ(prettyModelName(u"élan:q4"_s), u"Élan Q4"_s);
    EXPECT_EQ(summaryModeLabel(u"local"_s, u"llama3.2:3b"_s), u"Local · Llama3.2 3B"_s);
    EXPECT_EQ(summaryModeLabel(u"local"_s, std::nullopt), u"Local"_s);
    EXPECT_EQ(summaryModeLabel(u"off"_s, u"x"_s), u"Off"_s);
    EXPECT_EQ(summaryModeLabel(u"cloud"_s, std::nullopt), u"Claude"_s);
    EXPECT_EQ(summaryModeLabel(u"Local"_s, std::nullopt), u"Claude"_s);
}
