/*
 * Checks how the strip's label, title, detail, tone and line are derived from a plain input, and
 * how that input is read from a hub model and the talk controller. The table tests share one path:
 * a case starts from Inputs::base, its setUp changes only what matters, and check derives the
 * status and compares it. Together the tables fix an order in which a capture under way beats the
 * hub's problems, the meter beats the hub's own report, and past lines come after both. The live
 * tests at the end feed the same derivation from a local test hub.
 */
#include "speaker/MacStripStatus.h"

#include "live/MacHubModelHarness.h"
#include "support/MacPushToTalkTestPeer.h"
#include "talk/MacPushToTalk.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

using Tone = MacStripStatus::Tone;
using Phase = MacTalkPhase;

// Without an agent the detail has no agent part, so a case that passes none sees the voice or
// speaker name alone.
Line line(const QString& id, const QString& text, const std::optional<QString>& agent = std::nullopt)
{
    Line made;
    made.id = id;
    made.text = text;
    made.agent = agent;
    return made;
}

// A paired, reachable hub with the voice Ada, where the agent claude speaks with Bea; the voice
// labels are the ids in capitals, and every call of them is counted.
struct Inputs {
    int labelCalls = 0;

    // Builds a fresh input at each call, so a case's changes cannot leak into the next. The label
    // callback points back to this object, which must outlive the inputs it hands out.
    MacStripStatus::Input base()
    {
        MacStripStatus::Input input;
        input.paired = true;
        input.reachable = true;
        input.voiceName = u"Ada"_s;
        // Only claude has a voice of its own; for other agents the empty answer makes the status
        // fall back to the persona's voice, Ada.
        input.agentVoice = [](const std::optional<QString>& agent) {
            return agent == u"claude"_s ? std::optional(u"Bea"_s) : std::nullopt;
        };
        input.voiceDisplayName = [this](const QString& voice) {
            ++labelCalls;
            return voice.toUpper();
        };
        return input;
    }
};

struct Expected {
    QString label;
    QString title;
    QString detail;
    Tone tone;
    QString lineID = {};  // empty: no line
    bool isOpening = false;
};

// Holding setUp as a std::function of a concrete type lets the tables write their lambdas with
// auto& parameters.
struct Case {
    const char* name;
    std::function<void(MacStripStatus::Input&)> setUp;
    Expected expected;
};

// Uses EXPECT throughout, so one run reports every field that differs and goes on to the next
// case.
void check(const Case& c, Inputs& inputs)
{
    SCOPED_TRACE(c.name);
    MacStripStatus::Input input = inputs.base();
    c.setUp(input);
    const MacStripStatus status = MacStripStatus::derive(input);
    EXPECT_EQ(status.label, c.expected.label);
    EXPECT_EQ(status.title, c.expected.title);
    EXPECT_EQ(status.detail, c.expected.detail);
    EXPECT_EQ(status.tone, c.expected.tone);
    // A missing line becomes a null QString, which equals the empty lineID of a case that expects
    // none.
    EXPECT_EQ(status.line ? status.line->id : QString(), c.expected.lineID);
    EXPECT_EQ(status.isOpening, c.expected.isOpening);
}

// Six phases count as a capture: permission, opening, recording, thinking, choose and sending. The
// notice phase does not, so it goes on to the hub's state.
TEST(MacStripStatus, aCaptureUnderWayComesBeforeTheHubAndMute)
{
    const auto in = [](Phase phase, std::function<void(MacStripStatus::Input&)> more = {}) {
        return [phase, more](MacStripStatus::Input& input) {
            input.phase = phase;
            // Calling an empty std::function throws, and some cases give only a phase.
            if (more)
                more(input);
        };
    };
    // Shared by the opening phase and by recording while the microphone is not open yet, since the
    // user should not speak in either.
    const QString ready = u"Getting the microphone ready…"_s;
    // The later cases rank the hub's problems by setting two at once: an address to verify beats a
    // missing pairing, which beats an unreachable hub, which beats mute. In the notice phase on an
    // unpaired hub the text \"No mic\" appears nowhere, because the pairing problem brings its own
    // detail.
    const Case cases[] = {
        {"permissionOverAnUnpairedHub", in(Phase::permission, [](auto& i) { i.paired = false; }),
         {u"Voice input"_s, u"Allow microphone"_s, u"Continue in Corvane"_s, Tone::listening}},
        {"openingOverAnUnpairedHub", in(Phase::opening, [](auto& i) { i.paired = false; }),
         {u"Voice input"_s, ready, QString(), Tone::listening}},
        {"recordingWithTheMicrophoneOpen", in(Phase::recording, [](auto& i) { i.micOpen = true; }),
         {u"Voice input"_s, u"Listening…"_s, u"Tap Stop to review"_s, Tone::listening}},
        {"recordingBeforeTheMicrophoneOpens", in(Phase::recording), {u"Voice input"_s, ready, QString(), Tone::listening}},
        {"thinkingOverAnUnreachableHub", in(Phase::thinking, [](auto& i) { i.reachable = false; }),
         {u"Voice input"_s, u"Preparing your message…"_s, QString(), Tone::listening}},
        {"chooseOverAnUnverifiedHub", in(Phase::choose, [](auto& i) { i.verifying = true; }),
         {u"Voice input"_s, u"Review voice message"_s, u"Continue in Corvane"_s, Tone::listening}},
        {"sendingWhileMuted", in(Phase::sending, [](auto& i) { i.muted = true; }),
         {u"Voice input"_s, u"Sending…"_s, QString(), Tone::listening}},
        {"verifyingBeforeUnpaired", [](auto& i) { i.verifying = true; i.paired = false; },
         {u"Verify hub address"_s, u"Confirm the address in Corvane"_s, u"Expand to review it"_s, Tone::problem}},
        {"notPaired", [](auto& i) { i.paired = false; i.reachable = false; },
         {u"Not paired"_s, u"Pair with your hub"_s, u"Expand to set up Corvane"_s, Tone::problem}},
        {"aTalkNoticeGoesOnToTheHub", in(Phase::notice, [](auto& i) { i.paired = false; i.notice = u"No mic"_s; }),
         {u"Not paired"_s, u"Pair with your hub"_s, u"Expand to set up Corvane"_s, Tone::problem}},
        {"unreachableBeforeMuted", [](auto& i) { i.reachable = false; i.muted = true; },
         {u"Hub unavailable"_s, u"Waiting for the hub…"_s, u"Reconnecting automatically"_s, Tone::problem}},
    };
    Inputs inputs;
    for (const Case& c : cases)
        check(c, inputs);
}

// The detail is the first of these that has text: the output notice, the talk notice while its
// phase lasts, the speaker's name. With none of them it stays empty.
TEST(MacStripStatus, muteNamesTheVoiceAndTellsTheNoticeElseTheSpeaker)
{
    // Cleaning turns the newline into a space and drops U+200B and U+0007, so a notice made of
    // those two counts as missing. Only an empty voice name is replaced by Mirel: two spaces are
    // kept, and with the space before \"is\" the title starts with three. A name such as \"%2 %1\"
    // must come out as it went in, not be filled in as a placeholder.
    const Case cases[] = {
        {"speakerWithoutNotice", [](auto& i) { i.muted = true; i.speakerName = u"Studio"_s; },
         {u"Muted"_s, u"Ada is muted"_s, u"Studio"_s, Tone::muted}},
        {"outputNoticeCleaned",
         [](auto& i) { i.muted = true; i.speakerName = u"Studio"_s; i.outputNotice = u"Couldn’t\nchange mute."_s; },
         {u"Muted"_s, u"Ada is muted"_s, u"Couldn’t change mute."_s, Tone::muted}},
        {"emptyVoiceIsMirelAndNothingToTell", [](auto& i) { i.muted = true; i.voiceName.clear(); },
         {u"Muted"_s, u"Mirel is muted"_s, QString(), Tone::muted}},
        {"voiceOfSpacesKept", [](auto& i) { i.muted = true; i.voiceName = u"  "_s; },
         {u"Muted"_s, u"   is muted"_s, QString(), Tone::muted}},
        {"voiceNameIsNoPlaceholder", [](auto& i) { i.muted = true; i.voiceName = u"%2 %1"_s; },
         {u"Muted"_s, u"%2 %1 is muted"_s, QString(), Tone::muted}},
        {"noticeCleaningToEmptyLetsTheTalkNoticeStandIn",
         [](auto& i) { i.muted = true; i.outputNotice = u"\u200B\u0007"_s; i.phase = Phase::notice; i.notice = u"Mic busy"_s; },
         {u"Muted"_s, u"Ada is muted"_s, u"Mic busy"_s, Tone::muted}},
        {"theTalkNoticeOnlyInItsPhase",
         [](auto& i) { i.muted = true; i.notice = u"Mic busy"_s; i.speakerName = u"Studio"_s; },
         {u"Muted"_s, u"Ada is muted"_s, u"Studio"_s, Tone::muted}},
    };
    Inputs inputs;
    for (const Case& c : cases)
        check(c, inputs);
}

TEST(MacStripStatus, theMeterHearingAVoiceTellsWhatIsSpoken)
{
    // Having a measured voice at all, even an empty one, is what says the meter hears something;
    // empty only means there is no id to label. Here more is called unchecked, so each case passes
    // a function, if only one that does nothing.
    const auto heard = [](const QString& voice, std::function<void(MacStripStatus::Input&)> more) {
        return [voice, more](MacStripStatus::Input& input) {
            input.measuredVoice = voice;
            more(input);
        };
    };
    // The title is the metadata's title, else the text of the current, routed or played line in
    // that order, else \"Voice playback\". The voice in the detail is the measured voice's label
    // if there is an id, so v2 shows as V2. Without an id, the metadata's agent brings its own
    // voice, and failing that the persona's Ada is named. A notice replaces the whole detail.
    const Case cases[] = {
        {"lineBranchWithTheMeasuredVoicesLabel",
         heard(u"v2"_s, [](auto& i) { i.currentLine = line(u"c"_s, u"Hello\u0007 there"_s, u"claude-code"_s); }),
         {u"Now speaking"_s, u"Hello there"_s, u"Claude · V2"_s, Tone::speaking, u"c"_s}},
        {"noLineAtAll", heard(u""_s, [](auto&) {}),
         {u"Now speaking"_s, u"Voice playback"_s, u"Ada"_s, Tone::speaking}},
        {"currentBeforeRoutedBeforePlayed",
         heard(u""_s, [](auto& i) { i.currentLine = line(u"c"_s, u"now"_s); i.lastRouted = line(u"r"_s, u"routed"_s),
                                    i.lastPlayed = line(u"p"_s, u"played"_s); }),
         {u"Now speaking"_s, u"now"_s, u"Ada"_s, Tone::speaking, u"c"_s}},
        {"routedBeforePlayed",
         heard(u""_s, [](auto& i) { i.lastRouted = line(u"r"_s, u"routed"_s); i.lastPlayed = line(u"p"_s, u"played"_s); }),
         {u"Now speaking"_s, u"routed"_s, u"Ada"_s, Tone::speaking, u"r"_s}},
        {"playedLast", heard(u""_s, [](auto& i) { i.lastPlayed = line(u"p"_s, u"played"_s); }),
         {u"Now speaking"_s, u"played"_s, u"Ada"_s, Tone::speaking, u"p"_s}},
        {"metadataTitleAsReported",
         heard(u""_s, [](auto& i) {
             // The metadata's title keeps its control character, while a line's text is cleaned.
             // Its agent also beats the line's codex, yet the status still carries line c.
             i.measuredMetadata = MacMeterMetadata{u"Build\u0007 report"_s, u"claude"_s, {}, {}, false};
             i.currentLine = line(u"c"_s, u"now"_s, u"codex"_s);
         }),
         {u"Now speaking"_s, u"Build\u0007 report"_s, u"Claude · Bea"_s, Tone::speaking, u"c"_s}},
        {"metadataWithoutTitleUsesTheLine",
         heard(u"v9"_s, [](auto& i) {
             // An empty title counts as none, so the line gives the title while the metadata still
             // gives the agent.
             i.measuredMetadata = MacMeterMetadata{u""_s, u"codex"_s, {}, {}, false};
             i.lastRouted = line(u"r"_s, u"routed"_s, u"claude"_s);
         }),
         {u"Now speaking"_s, u"routed"_s, u"Codex · V9"_s, Tone::speaking, u"r"_s}},
        {"metadataAgentWithoutAVoiceTakesThePersonas",
         heard(u""_s, [](auto& i) { i.measuredMetadata = MacMeterMetadata{{}, u"aider"_s, u"mac"_s, {}, false}; }),
         {u"Now speaking"_s, u"Voice playback"_s, u"aider · Ada"_s, Tone::speaking}},
        {"onlyTheOpeningFlagIsContent",
         heard(u""_s, [](auto& i) {
             // One set flag is enough to make the metadata count. The detail is then plain Ada
             // without the line's codex, because the agent is taken from the metadata, which has
             // none.
             i.measuredMetadata = MacMeterMetadata{{}, {}, {}, {}, true};
             i.currentLine = line(u"c"_s, u"now"_s, u"codex"_s);
         }),
         {u"Thinking"_s, u"now"_s, u"Ada"_s, Tone::speaking, u"c"_s, true}},
        {"emptyMetadataTakesTheLineBranch",
         heard(u""_s, [](auto& i) {
             // With nothing set the metadata is ignored, so the line's agent comes back: Codex ·
             // Ada, where the case above has only Ada.
             i.measuredMetadata = MacMeterMetadata{};
             i.currentLine = line(u"c"_s, u"now"_s, u"codex"_s);
         }),
         {u"Now speaking"_s, u"now"_s, u"Codex · Ada"_s, Tone::speaking, u"c"_s}},
        {"noticeForTheDetail",
         heard(u"v2"_s, [](auto& i) { i.outputNotice = u"Skip failed"_s; i.currentLine = line(u"c"_s, u"now"_s); }),
         {u"Now speaking"_s, u"now"_s, u"Skip failed"_s, Tone::speaking, u"c"_s}},
        {"theMeterBeforeTheHub",
         heard(u""_s, [](auto& i) { i.hubSpeaking = true; i.speakerName = u"Studio"_s; }),
         {u"Now speaking"_s, u"Voice playback"_s, u"Ada"_s, Tone::speaking}},
    };
    Inputs inputs;
    for (const Case& c : cases)
        check(c, inputs);

    // An empty measured voice is never labelled.
    inputs.labelCalls = 0;
    // The table's cases with v2 and v9 have raised the counter, hence the reset before this input
    // is built.
    MacStripStatus::Input input = inputs.base();
    input.measuredVoice = u""_s;
    const MacMeterMetadata metadata{{}, u"claude"_s, {}, {}, true};
    input.measuredMetadata = metadata;
    const MacStripStatus status = MacStripStatus::derive(input);
    EXPECT_EQ(inputs.labelCalls, 0);
    // Bea comes from agentVoice and is shown as it is, not in the capitals the label callback
    // would give.
    EXPECT_EQ(status.detail, u"Claude · Bea"_s);
    // The status hands the metadata on whole, including the opening flag.
    EXPECT_EQ(status.meterMetadata, metadata);
}

// While the hub says it is speaking, the line is the current or the routed one, and a played line
// is passed over because it is already finished. Once it is silent the order is played, then
// routed. A last spoken line names the agent's voice, but a line merely routed, or one likely
// being spoken, names the speaker.
TEST(MacStripStatus, withoutTheMeterTheHubsLineThenThePastLinesThenReady)
{
    // A past line whose text cleans to nothing gives way to the next, and with none left the strip
    // is ready. The names \"%2\" and \"%1\" check that both are put in at one go: filling \"%1
    // speaks on %2\" by two arg calls in a row would give \"%1 speaks on %1\".
    const Case cases[] = {
        {"hubSpeakingNamesTheSpeaker",
         [](auto& i) { i.hubSpeaking = true; i.speakerName = u"Studio"_s,
                       i.currentLine = line(u"c"_s, u"now\u2028on"_s, u"codex"_s); },
         {u"Likely speaking"_s, u"now on"_s, u"Codex · Studio"_s, Tone::speaking, u"c"_s}},
        {"hubSpeakingTakesTheRoutedLine",
         [](auto& i) { i.hubSpeaking = true; i.lastRouted = line(u"r"_s, u"routed"_s); },
         {u"Likely speaking"_s, u"routed"_s, QString(), Tone::speaking, u"r"_s}},
        {"hubSpeakingNeverTheLastPlayedLine",
         [](auto& i) { i.hubSpeaking = true; i.speakerName = u"Studio"_s; i.lastPlayed = line(u"p"_s, u"played"_s); },
         {u"Likely speaking"_s, u"Voice playback"_s, u"Studio"_s, Tone::speaking}},
        {"lastSpokenWithTheAgentsVoice",
         [](auto& i) { i.lastPlayed = line(u"p"_s, u"played"_s, u"claude"_s); i.lastRouted = line(u"r"_s, u"routed"_s); },
         {u"Last spoken"_s, u"played"_s, u"Claude · Bea"_s, Tone::normal, u"p"_s}},
        {"aPlayedLineCleaningToEmptyGivesWay",
         [](auto& i) { i.speakerName = u"Studio"_s; i.lastPlayed = line(u"p"_s, u"\u200B"_s),
                       i.lastRouted = line(u"r"_s, u"routed"_s, u"local"_s); },
         {u"Last routed"_s, u"routed"_s, u"Local chat · Studio"_s, Tone::normal, u"r"_s}},
        {"pastLinesWithANotice",
         [](auto& i) { i.lastRouted = line(u"r"_s, u"routed"_s); i.outputNotice = u"Skip failed"_s; },
         {u"Last routed"_s, u"routed"_s, u"Skip failed"_s, Tone::normal, u"r"_s}},
        {"readyOnASpeaker", [](auto& i) { i.speakerName = u"Studio"_s; },
         {u"Ready"_s, u"Ada speaks on Studio"_s, QString(), Tone::normal}},
        {"readyMirelWithoutAVoiceName", [](auto& i) { i.speakerName = u"Studio"_s; i.voiceName.clear(); },
         {u"Ready"_s, u"Mirel speaks on Studio"_s, QString(), Tone::normal}},
        {"namesAreNoPlaceholders", [](auto& i) { i.speakerName = u"%1"_s; i.voiceName = u"%2"_s; },
         {u"Ready"_s, u"%2 speaks on %1"_s, QString(), Tone::normal}},
        {"readyWithoutASpeaker",
         [](auto& i) { i.lastPlayed = line(u"p"_s, u""_s); i.lastRouted = line(u"r"_s, u"\u0007"_s); },
         {u"Ready"_s, u"Choose a speaker"_s, QString(), Tone::normal}},
        {"readyWithTheTalkNotice", [](auto& i) { i.phase = Phase::notice; i.notice = u"No mic"_s; },
         {u"Ready"_s, u"Choose a speaker"_s, u"No mic"_s, Tone::normal}},
    };
    Inputs inputs;
    for (const Case& c : cases)
        check(c, inputs);
}

// The compact form has no line breaks, which matters because a line break ends a data field in an
// event stream.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The status read from a hub model that follows the local test hub's event stream.
class MacStripStatusLiveTest : public MacHubModelFixture {
protected:
    // The state reply is set in the constructor, so it is in place before a test calls
    // startPaired. The phone is there to be the other device a line can be routed to.
    MacStripStatusLiveTest()
    {
        // The speaker is another computer, so no issue of this one's output shows.
        QJsonObject state = stateJson(u"studio"_s);
        state[u"devices"_s] = QJsonArray{
            QJsonObject{{u"id"_s, u"studio"_s}, {u"name"_s, u"Studio"_s}, {u"platform"_s, u"windows"_s}},
            QJsonObject{{u"id"_s, u"phone"_s}, {u"name"_s, u"Pocket"_s}, {u"platform"_s, u"ios"_s}}};
        hub.on("GET", u"/v1/state"_s).reply(HubReply::json(state));
    }

    // Returns true once the model's newest line has this id, so a test reads the status only after
    // the event has arrived; false means the wait ran out. Without a device the key is left out of
    // the JSON rather than sent empty.
    bool pushLine(const QString& id, const std::optional<QString>& device, const QString& text)
    {
        QJsonObject json{{u"id"_s, id}, {u"text"_s, text}, {u"agent"_s, u"codex"_s}};
        if (device)
            json.insert(u"device"_s, *device);
        // The blank line at the end completes the event; without it the reader would go on waiting
        // for more fields.
        hub.pushEvent("event: line\ndata: " + compact(json) + "\n\n");
        return TestHub::spinUntil([&] { return !model->recent().isEmpty() && model->recent().first().id == id; });
    }

    // Built from the fixture's own settings and clock, which belong to the base class and so are
    // destroyed after it.
    MacPushToTalk talk{defaults, clock, clock};
};

TEST_F(MacStripStatusLiveTest, aLineForAnotherDeviceIsNeverTheCurrentLine)
{
    MacHubModel& hubModel = startPaired();
    // The lines pushed below travel over the stream, so it has to be up first.
    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.streamLive(); }));

    MacStripStatus::Input input = MacStripStatus::liveInput(hubModel, talk, std::nullopt, std::nullopt);
    EXPECT_TRUE(input.paired);
    EXPECT_TRUE(input.reachable);
    EXPECT_FALSE(input.muted);
    EXPECT_EQ(input.speakerName, u"Studio"_s);
    EXPECT_EQ(input.voiceName, u"Mirel"_s);
    EXPECT_EQ(MacStripStatus::live(hubModel, talk, std::nullopt, std::nullopt).title, u"Mirel speaks on Studio"_s);

    // The speaker is studio, so a line for the phone is neither current nor routed here.
    ASSERT_TRUE(pushLine(u"l1"_s, u"phone"_s, u"On the phone"_s));
    input = MacStripStatus::liveInput(hubModel, talk, std::nullopt, std::nullopt);
    EXPECT_FALSE(input.currentLine);
    EXPECT_FALSE(input.lastRouted) << "routed to another device";

    // A line without a device may be spoken anywhere and so becomes current, but it was not sent
    // to this speaker.
    ASSERT_TRUE(pushLine(u"l2"_s, std::nullopt, u"Anywhere"_s));
    input = MacStripStatus::liveInput(hubModel, talk, std::nullopt, std::nullopt);
    ASSERT_TRUE(input.currentLine);
    EXPECT_EQ(input.currentLine->id, u"l2"_s);
    EXPECT_FALSE(input.lastRouted) << "a line without a device is routed nowhere";

    ASSERT_TRUE(pushLine(u"l3"_s, u"studio"_s, u"Here"_s));
    // The empty measured voice stands for a meter that hears something without an id, which turns
    // the label into \"Now speaking\" and brings in the persona's voice, Mirel.
    const MacStripStatus status = MacStripStatus::live(hubModel, talk, u""_s, std::nullopt);
    EXPECT_EQ(status.label, u"Now speaking"_s);
    EXPECT_EQ(status.title, u"Here"_s);
    EXPECT_EQ(status.detail, u"Codex · Mirel"_s);

    // The talk controller's phase comes first, and its notice shows in its phase.
    MacPushToTalkTestPeer::enter(talk, MacTalkPhase::recording);
    // The phase was entered without opening a microphone, so recording shows the waiting title and
    // not \"Listening…\".
    EXPECT_EQ(MacStripStatus::live(hubModel, talk, std::nullopt, std::nullopt).title, u"Getting the microphone ready…"_s);
    MacPushToTalkTestPeer::showNotice(talk, u"No microphone"_s);
    // The notice takes the place of \"Codex · Mirel\", the detail the same line had before.
    EXPECT_EQ(MacStripStatus::live(hubModel, talk, u""_s, std::nullopt).detail, u"No microphone"_s);
}

TEST_F(MacStripStatusLiveTest, theOutputNoticeIsMuteThenSkipThenThisComputersIssue)
{
    MacHubModel& hubModel = startPaired();
    EXPECT_EQ(MacStripStatus::outputNotice(hubModel), std::nullopt);
    // The refusal is set up before the request; the notice then carries the app's own sentence,
    // not the hub's \"refused\".
    hub.on("POST", u"/v1/mute"_s).reply(HubReply::error(403, u"refused"_s, u"refused"_s));
    runTask(hubModel.setMuted(true));
    EXPECT_EQ(MacStripStatus::outputNotice(hubModel), u"Couldn’t change mute."_s);
    // The live input must carry the same notice, since derive sees nothing of the model itself.
    const MacStripStatus::Input input = MacStripStatus::liveInput(hubModel, talk, std::nullopt, std::nullopt);
    EXPECT_EQ(input.outputNotice, u"Couldn’t change mute."_s);
}

}  // namespace
