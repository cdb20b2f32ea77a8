/*
 * Checks the recorders, microphone answers and transcription that a launched delegate hands to its
 * talk controller through the talk hooks. The fixture launches a delegate against a local hub with
 * a fake audio capture in its services, and the tests then call the hooks as the controller would.
 * The fake's control object is shared between the fixture and the captures the delegate makes, so
 * a test can feed sound, change the configuration or take the input away after launch.
 */
#include "app/MacAppDelegate.h"

#include "DelegatePlatform.h"

#include "platform/PocketSphinxRecognizer.h"
#include "speech/MacLiveAudioRecorder.h"
#include "support/FakeAudioCapture.h"
#include "support/TaskRunner.h"
#include "support/TestHub.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The talk controller's recorders, as the launched delegate makes them: the desktop's microphone
// and the on-device preview once the user allowed it.
class MacAppDelegateTalkTest : public ::testing::Test, protected DelegatePlatform {
protected:
    MacAppDelegateTalkTest() { serveDelegateHub(hub); }

    // The capture factory has to be replaced before the services are moved into the delegate. It
    // captures the fixture, so it must not be called after the fixture is gone.
    MacAppDelegate& launched()
    {
        MacAppDelegate::Services services = DelegatePlatform::services();
        services.makeAudioCapture = [this] { return std::make_unique<FakeAudioCapture>(microphone); };
        delegate = std::make_unique<MacAppDelegate>(std::move(services));
        runTask(delegate->applicationDidFinishLaunching());
        return *delegate;
    }

    // A recorder of the talk controller, started.
    std::unique_ptr<MacTalkRecording> startedRecorder(MacAppDelegate& app)
    {
        // The type is checked here, which is what makes the later static casts to the live
        // recorder valid. A wrong type gives null, so callers assert on the result before using
        // it.
        std::unique_ptr<MacTalkRecording> recorder = app.talk().hooks().makeRecorder();
        if (!dynamic_cast<MacLiveAudioRecorder*>(recorder.get())) {
            ADD_FAILURE() << "talk does not record the microphone";
            return nullptr;
        }
        runTask(recorder->start(CancelToken()));
        return recorder;
    }

    // The delegate is declared last and so destroyed first, while the hub and the microphone
    // control still exist.
    TestHub hub;
    std::shared_ptr<FakeAudioCapture::Control> microphone = std::make_shared<FakeAudioCapture::Control>();
    std::unique_ptr<MacAppDelegate> delegate;
};

TEST_F(MacAppDelegateTalkTest, talkRecordsTheMicrophoneAndAnnouncesItsChanges)
{
    MacAppDelegate& app = launched();
    const std::unique_ptr<MacTalkRecording> recorder = startedRecorder(app);
    ASSERT_TRUE(recorder);
    double level = 0;
    recorder->setHandlers([&](double measured) { level = measured; }, {}, {});
    const std::vector<float> loud(1024, 0.5f);
    // The size is in bytes: 1024 float samples of 4 bytes make 4096.
    ASSERT_TRUE(microphone->feed(QByteArrayView(reinterpret_cast<const char*>(loud.data()), 4 * 1024)));
    QCoreApplication::processEvents();
    // A steady amplitude of 0.5 has to read above 0.9, so the level is a scaled value and not the
    // raw amplitude.
    EXPECT_GT(level, 0.9);
    EXPECT_EQ(recorder->samples().size(), 1024);

    QSignalSpy changes(&app.captureEngineEvents(), &MacCaptureEngineEvents::configurationChanged);
    microphone->changeConfiguration();
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(MacAppDelegateTalkTest, thePreviewListensOnlyOnceTheUserAllowedIt)
{
    if (!PocketSphinxRecognizer::installedEnglishModel())
        GTEST_SKIP() << "the pocketsphinx-en-us model is not installed";
    MacAppDelegate& app = launched();
    std::unique_ptr<MacTalkRecording> recorder = startedRecorder(app);
    ASSERT_TRUE(recorder);
    EXPECT_EQ(static_cast<MacLiveAudioRecorder&>(*recorder).preview(), nullptr);
    recorder->cancel();

    // The delegate stays the same across both halves, so the second recorder shows that permission
    // is looked up when a recorder is made, not fixed at launch.
    ASSERT_TRUE(app.onDeviceRecognition().requestAuthorization());
    recorder = startedRecorder(app);
    ASSERT_TRUE(recorder);
    EXPECT_NE(static_cast<MacLiveAudioRecorder&>(*recorder).preview(), nullptr);
    recorder->cancel();
}

}  // namespace

namespace {

// Linux asks no permission: the microphone is granted exactly when the capture service finds one.
TEST_F(MacAppDelegateTalkTest, theMicrophoneIsGrantedWhileTheDesktopHasOne)
{
    MacAppDelegate& app = launched();
    const MacTalkHooks& hooks = app.talk().hooks();
    EXPECT_EQ(hooks.mic(), TalkRecorder::Mic::granted);
    EXPECT_TRUE(runTask(hooks.requestMicrophone()));

    // The hooks were already asked once, so the changed answers show that they look at the capture
    // anew on each call.
    microphone->format = {};  // no input left
    EXPECT_EQ(hooks.mic(), TalkRecorder::Mic::denied);
    EXPECT_FALSE(runTask(hooks.requestMicrophone()));
}

}  // namespace

namespace {

// A finished capture is transcribed on this computer by the application's speech-to-text manager,
// as the voice-input setting allows.
TEST_F(MacAppDelegateTalkTest, talkTranscribesThroughTheLocalSpeechToTextManager)
{
    MacAppDelegate& app = launched();
    MacLocalTranscriptionRequest request;
    request.samples = QList<float>(16000, 0.1f);
    request.appleText = QStringLiteral("run the tests");
    request.appleFinal = true;

    app.voiceInputPrefs().setEngine(MacVoiceInputPrefs::STTEngine::apple);
    const std::optional<MacLocalTranscript> local = runTask(app.talk().hooks().transcribe(request, {}));
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->text, QStringLiteral("run the tests"));
    EXPECT_EQ(local->engine, MacLocalTranscript::OnDeviceEngine);

    // The same request now yields no local transcript, although it still carries final text: the
    // engine setting decides, and it is read per call.
    app.voiceInputPrefs().setEngine(MacVoiceInputPrefs::STTEngine::hub);
    EXPECT_EQ(runTask(app.talk().hooks().transcribe(request, {})), std::nullopt);
}

}  // namespace
