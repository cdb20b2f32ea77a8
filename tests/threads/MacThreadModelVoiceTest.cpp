/*
 * Checks how a thread model turns the voice services it is given into the hooks its voice input
 * calls: the recorder, the screen reader state, the countdown wait, the send chime and the guard
 * after sending. The fixture fills the services with fakes and a manual clock, openThread() builds
 * a model over them, and the tests call the hooks directly. Services are passed when the model is
 * built, so a test changes them before it opens the thread. Later tests replace the hooks with
 * install() and see a threads model pass the services on.
 */
#include "threads/MacThreadModel.h"

#include "ThreadHistoryFixture.h"
#include "speech/MacSendEarcon.h"
#include "speech/MacVoiceInputPrefs.h"
#include "support/FakeAudioCapture.h"
#include "support/FakeScreenReaderStatus.h"
#include "support/OwnProcess.h"
#include "support/PrivateSoundServer.h"
#include "threads/MacThreadsModel.h"

using namespace Qt::StringLiterals;

namespace {

SessionCard threadCard()
{
    SessionCard card;
    card.origin = u"studio"_s;
    card.thread = u"t9"_s;
    card.label = u"Fix the parser"_s;
    card.readable = true;
    card.route = u"r"_s;
    return card;
}

// A thread model of a paired hub model, over the voice services of a test's own.
class MacThreadModelVoiceTest : public ThreadHistoryFixture {
protected:
    MacThreadModelVoiceTest()
    {
        voice.prefs = &prefs;
        // Each capture made here shares the one control object, which is how a test can count
        // starts on a microphone it never holds itself.
        voice.recording.makeCapture = [this] { return std::make_unique<FakeAudioCapture>(input); };
        voice.recording.clock = &clock;
        voice.recording.sleeper = &clock;
        voice.screenReader = &screenReader;
        voice.sleeper = &clock;
    }

    // This does not pair, so a test that needs sessions or state from the hub calls startPaired()
    // first.
    MacThreadModel& openThread()
    {
        thread = std::make_unique<MacThreadModel>(threadCard(), model.get(), &clock, voice);
        return *thread;
    }

    // The order of these members matters: thread comes last and is destroyed first, while the
    // preferences, the screen reader and the other things its services point to still exist.
    MacVoiceInputPrefs prefs{defaults};
    std::shared_ptr<FakeAudioCapture::Control> input = std::make_shared<FakeAudioCapture::Control>();
    FakeScreenReaderStatus screenReader;
    MacThreadModel::VoiceServices voice;
    std::unique_ptr<MacThreadModel> thread;
};

TEST_F(MacThreadModelVoiceTest, theRecorderIsALiveRecorderAimedAtTheThread)
{
    // The blanks around this name must be gone in the recorder's session list, where it appears as
    // "Build fixer".
    const QJsonObject named{{u"origin"_s, u"mac"_s}, {u"thread"_s, u"t1"_s}, {u"label"_s, u"Fix the build"_s},
                            {u"name"_s, u" \tBuild fixer "_s}};
    const QJsonObject unnamed{{u"origin"_s, u"mac"_s}, {u"thread"_s, u"t2"_s}, {u"label"_s, u"Docs"_s},
                              {u"name"_s, u"  "_s}};
    hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray{named, unnamed}}}));
    QJsonObject state = stateJson();
    state.insert(u"language"_s, u"es"_s);
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(state));
    startPaired();
    // The preferences are set before the recorder is made, which is expected to carry them: no
    // hands-free mode, and a quiet time of 0.8.
    prefs.setEngine(MacVoiceInputPrefs::STTEngine::hub);
    prefs.setHandsFreeVADEnabled(false);
    prefs.setHandsFreeSilenceSeconds(0.8);

    const std::unique_ptr<MacTalkRecording> made = openThread().voiceHooks().makeRecorder();
    // The hook returns the general recording interface. The cast proves which recorder is behind
    // it and opens up its settings.
    auto* recorder = dynamic_cast<MacLiveAudioRecorder*>(made.get());
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->target().title, u"Fix the parser"_s);
    EXPECT_EQ(recorder->target().language, u"es"_s);
    // A session is known by its name, or by its label when the name is blank.
    EXPECT_EQ(recorder->target().sessionNames, (QStringList{u"Build fixer"_s, u"Docs"_s}));
    EXPECT_FALSE(recorder->streamingPreviewEnabled());
    EXPECT_FALSE(recorder->handsFreeEnabled());
    EXPECT_DOUBLE_EQ(recorder->detector().quietFor, 0.8);
    // It records from the application's microphone.
    runTask(recorder->start(CancelToken()));
    EXPECT_EQ(input->starts, 1);
    recorder->cancel();

    // A factory kept past its model still records, aimed at no thread.
    const auto makeRecorder = thread->voiceHooks().makeRecorder;
    // The factory was copied out of the hooks first, since they go away with the model. With no
    // model left to ask, the target has no title.
    thread.reset();
    const std::unique_ptr<MacTalkRecording> late = makeRecorder();
    ASSERT_NE(dynamic_cast<MacLiveAudioRecorder*>(late.get()), nullptr);
    EXPECT_EQ(dynamic_cast<MacLiveAudioRecorder*>(late.get())->target().title, std::nullopt);
}

TEST_F(MacThreadModelVoiceTest, theScreenReaderTheCountdownAndTheGuardComeFromTheServices)
{
    startPaired();
    // The hooks are fetched once and asked twice, so voiceOver() must look at the screen reader on
    // each call rather than keep an earlier answer.
    const MacThreadModel::VoiceHooks& hooks = openThread().voiceHooks();
    EXPECT_FALSE(hooks.voiceOver());
    screenReader.setRunning(true);
    EXPECT_TRUE(hooks.voiceOver());
    EXPECT_EQ(hooks.mic(), TalkRecorder::microphonePermission());
    EXPECT_EQ(hooks.postSendGuardDuration, 1.0);

    // The wait runs on the manual clock and starts with the call. After 2 seconds half a second is
    // missing; the next step brings the total to exactly 2.5 and ends it.
    QCoro::Task<> wait = hooks.waitForVoiceCooldown(2.5, CancelToken());
    advance(2);
    EXPECT_FALSE(wait.isReady());
    advance(0.5);
    EXPECT_TRUE(wait.isReady());

    CancelToken token;
    QCoro::Task<> cancelled = hooks.waitForVoiceCooldown(2.5, token);
    token.cancel();
    // Cancelling ends the wait with an exception, so a cancelled countdown cannot pass for one
    // that ran out.
    EXPECT_THROW(runTask(std::move(cancelled)), CancellationError);
}

TEST_F(MacThreadModelVoiceTest, theSendChimePlaysUnlessMutedOrTurnedOff)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    struct Case {
        bool muted;
        bool enabled;
        bool plays;
    };
    // The chime needs both conditions, unmuted and turned on; failing either one is enough for
    // silence.
    for (const Case& test : {Case{false, true, true}, Case{true, true, false}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "muted " << test.muted << ", enabled " << test.enabled);
        prefs.setSendEarconEnabled(test.enabled);
        MacSendEarcon earcon(prefs);
        voice.sendEarcon = &earcon;
        openThread().voiceHooks().playSendEarcon(test.muted);
        // The player exists only once a chime has been played, so a null pointer stands for
        // silence.
        EXPECT_EQ(earcon.player() != nullptr, test.plays);
        // The model points to the chime object of this pass, so it has to go before that object
        // leaves scope.
        thread.reset();
    }
}

TEST_F(MacThreadModelVoiceTest, installedHooksReplaceTheServices)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    MacSendEarcon earcon(prefs);
    voice.sendEarcon = &earcon;
    // The services now say that a screen reader runs, so the false expected below can come only
    // from the installed hooks.
    screenReader.setRunning(true);
    MacThreadModel& opened = openThread();
    QList<bool> chimes;
    MacThreadModel::VoiceHooks hooks;
    hooks.playSendEarcon = [&chimes](bool muted) { chimes.append(muted); };
    hooks.postSendGuardDuration = 0;
    // The whole set is replaced. Hooks left unset do not fall back to the services: voiceOver()
    // answers false and makeRecorder() returns nothing.
    opened.install(hooks);

    opened.voiceHooks().playSendEarcon(false);
    EXPECT_EQ(chimes, QList<bool>{false});
    EXPECT_EQ(earcon.player(), nullptr);
    EXPECT_FALSE(opened.voiceHooks().voiceOver());
    EXPECT_FALSE(opened.voiceHooks().makeRecorder());
    EXPECT_EQ(opened.voiceHooks().postSendGuardDuration, 0);
    EXPECT_EQ(input->starts, 0);
}

TEST_F(MacThreadModelVoiceTest, theThreadsModelHandsItsServicesToEveryThread)
{
    MacHubModel& paired = startPaired();
    // The voice services are given once, to the threads model, and must reach the thread model
    // that modelFor() makes.
    MacThreadsModel threads(paired, MacThreadsModel::Services{nullptr, &clock, voice});
    screenReader.setRunning(true);
    MacThreadModel& opened = threads.modelFor(threadCard());
    EXPECT_TRUE(opened.voiceHooks().voiceOver());
    EXPECT_NE(dynamic_cast<MacLiveAudioRecorder*>(opened.voiceHooks().makeRecorder().get()), nullptr);

    // Without services a thread's voice hooks stay harmless.
    MacThreadModel bare(threadCard(), &paired, &clock);
    EXPECT_FALSE(bare.voiceHooks().voiceOver());
    EXPECT_FALSE(bare.voiceHooks().makeRecorder());
}

}  // namespace
