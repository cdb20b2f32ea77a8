/*
 * Feeds hand-built inputs to MacFloatingStatus::derive and compares the title, the subtitle and
 * the two flags that come back. input() gives the ready baseline and with() hands on a changed
 * copy, so a table row spells out just what differs from ready, beside the whole status expected
 * for it. Read together, the rows fix which state wins when several hold: permission, choose and
 * sending over a speaking voice, and a speaking voice over an unpaired or unreachable hub. The
 * second test counts calls of the name callback, which comparing strings could not prove.
 */
#include "strip/MacFloatingStatus.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Phase = MacTalkPhase;

// Paired, reachable and idle, with a voice of its own and nothing spoken yet.
MacFloatingStatus::Input input(Phase phase = Phase::idle)
{
    MacFloatingStatus::Input in;
    in.paired = true;
    in.reachable = true;
    in.phase = phase;
    in.voiceName = u"Ada"_s;
    // Prefixing the id makes a looked-up name differ from both the raw id and voiceName: "ada"
    // gives "Voice ada", while the talk hints use "Ada".
    in.voiceDisplayName = [](const QString& id) -> QString { return u"Voice "_s + id; };
    return in;
}

// Takes the input by value, so the change touches a copy and calls can nest: with(with(input(),
// speaking), spoken) applies speaking first, then spoken.
MacFloatingStatus::Input with(MacFloatingStatus::Input in, const std::function<void(MacFloatingStatus::Input&)>& change)
{
    change(in);
    return in;
}

struct Case {
    const char* name;
    MacFloatingStatus::Input input;
    MacFloatingStatus expected;
};

TEST(MacFloatingStatus, derivesTitleSubtitleAndFlags)
{
    // The id is lower case on purpose: a title with "Ada" in it would come from voiceName, not
    // from the speaking voice.
    const auto speaking = [](MacFloatingStatus::Input& in) { in.speakingVoice = u"ada"_s; };
    const auto unpaired = [](MacFloatingStatus::Input& in) { in.paired = false; };
    const auto unreachable = [](MacFloatingStatus::Input& in) { in.reachable = false; };
    // The tab must come out as a space, so rows using this expect "Tests pass". Text that cleans
    // to nothing, such as a lone zero-width space, counts as absent.
    const auto spoken = [](MacFloatingStatus::Input& in) { in.lastSpoken = u"Tests\tpass"_s; };
    // Expected values are in the order title, subtitle, listening, speaking. Listening is true
    // just for recording with the microphone open; recording before that reads like opening. A
    // notice shows as the subtitle in the notice phase with a reachable hub, and is ignored when
    // idle or unreachable.
    const Case cases[] = {
        {"permission", input(Phase::permission), {u"Allow microphone"_s, u"Continue in Corvane"_s, false, false}},
        {"opening", input(Phase::opening), {u"Getting the microphone ready…"_s, {}, false, false}},
        {"recordingBeforeTheMicrophoneOpens", input(Phase::recording),
         {u"Getting the microphone ready…"_s, {}, false, false}},
        {"recordingWithTheMicrophoneOpen", with(input(Phase::recording), [](auto& in) { in.micOpen = true; }),
         {u"Listening…"_s, u"Click Ada to stop and review"_s, true, false}},
        {"recordingNamesMirelWithoutAVoiceName",
         with(input(Phase::recording), [](auto& in) { in.micOpen = true; in.voiceName.clear(); }),
         {u"Listening…"_s, u"Click Mirel to stop and review"_s, true, false}},
        {"thinking", input(Phase::thinking), {u"Preparing your message…"_s, {}, false, false}},
        {"choose", input(Phase::choose), {u"Review voice message"_s, u"Click Ada to open the review"_s, false, false}},
        {"sending", input(Phase::sending), {u"Sending…"_s, {}, false, false}},
        {"permissionIgnoresASpeakingVoice", with(input(Phase::permission), speaking),
         {u"Allow microphone"_s, u"Continue in Corvane"_s, false, false}},
        {"sendingIgnoresASpeakingVoice", with(input(Phase::sending), speaking), {u"Sending…"_s, {}, false, false}},
        {"chooseIgnoresASpeakingVoice", with(input(Phase::choose), speaking),
         {u"Review voice message"_s, u"Click Ada to open the review"_s, false, false}},
        {"speakingNamesTheVoiceAndSaysTheLine",
         with(input(), [](auto& in) { in.speakingVoice = u"ada"_s; in.speakingText = u"Build\nis green"_s; }),
         {u"Voice ada is speaking"_s, u"Build is green"_s, false, true}},
        {"speakingWithoutALineSaysTheLastOne", with(with(input(), speaking), spoken),
         {u"Voice ada is speaking"_s, u"Tests pass"_s, false, true}},
        {"speakingWithAnEmptyVoiceId", with(input(), [](auto& in) { in.speakingVoice = QString(); }),
         {u"Speaking on this Mac"_s, {}, false, true}},
        {"speakingComesBeforeAnUnpairedHub", with(with(input(), speaking), unpaired),
         {u"Voice ada is speaking"_s, {}, false, true}},
        {"speakingComesBeforeAnUnreachableHub", with(with(input(Phase::notice), speaking), unreachable),
         {u"Voice ada is speaking"_s, {}, false, true}},
        {"unpaired", with(input(), unpaired), {u"Pair with your hub"_s, u"Click to open Corvane"_s, false, false}},
        {"readyWithNothingSpoken", input(), {u"Corvane"_s, u"Click Ada to talk"_s, false, false}},
        {"readyShowsTheLastLineCleaned", with(input(), spoken), {u"Tests pass"_s, u"Click Ada to talk"_s, false, false}},
        {"aLastLineThatCleansToNothingCountsAsNone",
         with(input(), [](auto& in) { in.lastSpoken = u"\u200B"_s; }), {u"Corvane"_s, u"Click Ada to talk"_s, false, false}},
        {"aNoticeShowsWhileReachable",
         with(with(input(Phase::notice), spoken), [](auto& in) { in.notice = u"Mic\u0007 busy"_s; }),
         {u"Tests pass"_s, u"Mic busy"_s, false, false}},
        {"anEmptyNoticeOffersToTalk", with(input(Phase::notice), [](auto& in) { in.notice = u"\u200B"_s; }),
         {u"Corvane"_s, u"Click Ada to talk"_s, false, false}},
        {"aNoticeIsNotShownWhileIdle", with(input(), [](auto& in) { in.notice = u"Mic busy"_s; }),
         {u"Corvane"_s, u"Click Ada to talk"_s, false, false}},
        {"aNoticeIsNotShownWhileUnreachable",
         with(with(input(Phase::notice), unreachable), [](auto& in) { in.notice = u"Mic busy"_s; }),
         {u"Hub unavailable"_s, {}, false, false}},
        {"unreachableWithoutALastLine", with(input(), unreachable), {u"Hub unavailable"_s, {}, false, false}},
        {"unreachableWithALastLine", with(with(input(), unreachable), spoken),
         {u"Tests pass"_s, u"Hub unavailable"_s, false, false}},
    };
    // The checks are EXPECT, so a failing row does not stop the ones after it, and the trace names
    // the row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MacFloatingStatus status = MacFloatingStatus::derive(c.input);
        EXPECT_EQ(status.title, c.expected.title);
        EXPECT_EQ(status.subtitle, c.expected.subtitle);
        EXPECT_EQ(status.listening, c.expected.listening);
        EXPECT_EQ(status.speaking, c.expected.speaking);
    }
}

// A set but empty voice id still means that something speaks, unlike an unset one. The title then
// falls back to the general wording without asking for a name.
TEST(MacFloatingStatus, anEmptySpeakingVoiceIsNeverLookedUp)
{
    int lookups = 0;
    MacFloatingStatus::Input in = input();
    in.speakingVoice = QString();
    // Returning the id unchanged would give a title without a name, so a stray lookup shows in the
    // title as well as in the count.
    in.voiceDisplayName = [&lookups](const QString& id) {
        ++lookups;
        return id;
    };
    EXPECT_EQ(MacFloatingStatus::derive(in).title, u"Speaking on this Mac"_s);
    EXPECT_EQ(lookups, 0);
}

}  // namespace
