#include "hub/MacSpeechReply.h"

#include "RecordTestSupport.h"
#include "TalkCallTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacSpeechReply, namesABarePlaybackCommand)
{
    const auto command = [](const char* changes) {
        std::string text = R"({"verdict":"speech_command","transcript":"again","address":"","message":"",)"
                           R"("risky":true,"candidates":[],"sessions":[],"command":"repeat","status":"disabled")";
        return described(decoded<MacSpeechReply>((text + changes + "}").c_str()).speechCommand());
    };
    EXPECT_EQ(command(""), "unavailable");
    EXPECT_EQ(command(R"(,"status":"ok","command":"more")"), "dispatched");
    EXPECT_EQ(command(R"(,"status":"")"), "none");
    EXPECT_EQ(command(R"(,"command":"louder")"), "none");
    EXPECT_EQ(command(R"(,"command":"Repeat")"), "none");
    EXPECT_EQ(command(R"(,"verdict":"send")"), "none");
    EXPECT_EQ(command(R"(,"message":"hi")"), "none");
    EXPECT_EQ(command(R"(,"candidates":[{"origin":"m1","thread":"t1","label":"x"}])"), "none");
    EXPECT_EQ(decodeFailure<MacSpeechReply>(R"({"verdict":"speech_command"})"), u"MacSpeechReply.transcript"_s);
}

TEST(MacSpeechReply, speechStatusesAndTheirTexts)
{
    const struct {
        const char* status;
        MacSpeechCommand command;
        const char* text;
    } cases[] = {
        {"ok", MacSpeechCommand::dispatched, "Playback requested."},
        {"empty", MacSpeechCommand::unavailable, "Playback is unavailable."},
        {"unavailable", MacSpeechCommand::unavailable, "Playback is unavailable."},
        {"disabled", MacSpeechCommand::unavailable, "Playback is unavailable."},
        {"confirmation_required", MacSpeechCommand::refused, "The hub refused the playback command."},
        {"OK", MacSpeechCommand::unknown, "Couldn’t confirm the playback command."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(speechCommandStatus(QString::fromLatin1(c.status)), c.command);
        EXPECT_EQ(speechCommandText(c.command), QString::fromUtf8(c.text));
    }
}
