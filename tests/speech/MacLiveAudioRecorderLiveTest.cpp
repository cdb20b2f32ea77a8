#include "speech/MacLiveAudioRecorder.h"

#include "SpeechTestSupport.h"
#include "platform/PocketSphinxRecognizer.h"
#include "platform/QtAudioCapture.h"
#include "platform/TimerSleeper.h"
#include "platform/UserDefaults.h"
#include "speech/MacAppleSpeechPreview.h"
#include "speech/MacVoiceInputPrefs.h"
#include "support/ManualClock.h"
#include "support/OwnProcess.h"
#include "support/PrivateSoundServer.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace Qt::StringLiterals;
using std::chrono::duration;

// The recorder and the preview with the real microphone and recogniser: speech made with
// espeak-ng is played into the silent sink of the test's own sound server, which its default
// microphone hears.
namespace {

const QString Sentence = u"Please open the settings file and run the tests again."_s;

std::shared_ptr<SpeechRecognizer> englishRecognizer()
{
    std::optional<PocketSphinxRecognizer::Model> model = PocketSphinxRecognizer::installedEnglishModel();
    return model ? std::make_shared<PocketSphinxRecognizer>(std::move(*model)) : nullptr;
}

class MacLiveAudioRecorderLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        handedOff = handedToOwnProcess();
        if (handedOff)
            return;
        server.emplace();  // the process's audio goes to it from the start
        ASSERT_TRUE(server->isRunning());
        QProcess speak;
        speak.start(u"espeak-ng"_s, {u"-w"_s, speech(), Sentence});
        ASSERT_TRUE(speak.waitForFinished() && speak.exitCode() == 0) << "espeak-ng could not speak";
        // 16-bit mono after a 44-byte header.
        speechSeconds = double(QFileInfo(speech()).size() - 44) / (2 * espeakRate);
        ASSERT_GT(speechSeconds, 1.5);
    }

    std::unique_ptr<MacLiveAudioRecorder> makeRecorder(std::shared_ptr<SpeechRecognizer> recognizer)
    {
        defaults.setString(MacVoiceInputPrefs::EngineKey, recognizer ? u"auto"_s : u"hub"_s);
        MacLiveAudioRecorder::Services services;
        services.makeCapture = [] { return std::make_unique<QtAudioCapture>(); };
        services.makeRecognizer = [recognizer](const QLocale&) { return recognizer; };
        auto recorder = std::make_unique<MacLiveAudioRecorder>(MacVoiceInputPrefs(defaults),
                                                               MacLiveAudioRecorder::Target{}, std::move(services));
        recorder->setHandlers([this](double level) { levels.push_back(level); },
                              [this](const QString& text) { partials.append(text); }, [] {});
        return recorder;
    }

    // Records while the speech plays, until the recording holds it and a little more: the sound
    // server delivers what it played a moment later, and a busy machine later still.
    void recordSpeech(MacLiveAudioRecorder& recorder)
    {
        runTask(recorder.start(CancelToken()));
        ASSERT_TRUE(server->play(speech()));
        ASSERT_TRUE(waitUntil([&] { return recorder.samples().size() >= (speechSeconds + 0.3) * 16000; }));
        recordedSeconds = recorder.elapsed();
        clip = recorder.stop();
    }

    QString speech() const { return folder.filePath(u"speech.wav"_s); }

    static constexpr int espeakRate = 22050;
    bool handedOff = false;  // the test ran in a process of its own
    std::optional<PrivateSoundServer> server;
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    double speechSeconds = 0;
    double recordedSeconds = 0;
    std::optional<QByteArray> clip;
    std::vector<double> levels;
    QStringList partials;
};

TEST_F(MacLiveAudioRecorderLiveTest, recordsSpokenWordsAsSixteenKilohertzSamples)
{
    if (handedOff)
        return;
    const auto recorder = makeRecorder(nullptr);
    ASSERT_NO_FATAL_FAILURE(recordSpeech(*recorder));
    ASSERT_TRUE(clip);
    const QList<float> samples = recorder->samples();
    // Every second recorded became 16,000 samples, give or take the stream's start-up.
    EXPECT_NEAR(double(samples.size()), recordedSeconds * 16000, 0.15 * recordedSeconds * 16000);
    EXPECT_GT(double(samples.size()), speechSeconds * 16000);
    EXPECT_EQ(clip->size(), 44 + 2 * samples.size());
    // Speech is loud, the pauses around it are silent.
    ASSERT_FALSE(levels.empty());
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.5);
    EXPECT_LT(*std::min_element(levels.begin(), levels.end()), 0.1);
    EXPECT_GT(audiosignals::rms(std::span(samples.constData(), size_t(samples.size()))), 0.01);
}

TEST_F(MacLiveAudioRecorderLiveTest, theOnDeviceRecognizerHearsTheSpeech)
{
    if (handedOff)
        return;
    const std::shared_ptr<SpeechRecognizer> recognizer = englishRecognizer();
    ASSERT_TRUE(recognizer) << "the pocketsphinx-en-us model is not installed";
    const auto recorder = makeRecorder(recognizer);
    ASSERT_NO_FATAL_FAILURE(recordSpeech(*recorder));
    const MacTalkRecording::FinalTranscript final =
        runTask(recorder->finalTranscript(u"fallback"_s, 15));
    EXPECT_TRUE(final.reachedFinal);
    EXPECT_FALSE(final.text.isEmpty());
    EXPECT_NE(final.text, u"fallback"_s);
    EXPECT_FALSE(partials.isEmpty());
    std::cout << "heard: " << final.text.toStdString() << '\n';
}

TEST(MacAppleSpeechPreviewLiveTest, silenceGivesNothingOnceTheTimeLimitPasses)
{
    const std::shared_ptr<SpeechRecognizer> recognizer = englishRecognizer();
    ASSERT_TRUE(recognizer) << "the pocketsphinx-en-us model is not installed";
    ManualClock clock;
    QStringList texts;
    MacAppleSpeechPreview preview(
        *recognizer, {}, {}, [&](const QString& text) { texts.append(text); }, &clock);
    const std::vector<float> silence(16000, 0.0f);
    preview.request()->append(silence);
    const MacTalkRecording::FinalTranscript result = runTask(
        [&](CancelToken token) -> QCoro::Task<MacTalkRecording::FinalTranscript> {
            QCoro::Task<MacTalkRecording::FinalTranscript> waiting = preview.awaitFinal(0.8);
            // The recogniser has the time to hear the silence out; the wait goes on until the limit.
            co_await TimerSleeper().sleep(std::chrono::milliseconds(1500), token);
            co_await clock.advance(duration<double>(0.79));
            EXPECT_FALSE(waiting.isReady());
            co_await clock.advance(duration<double>(0.02));
            co_return co_await std::move(waiting);
        });
    expectFinal(result, {QString(), false});
    EXPECT_TRUE(texts.isEmpty());
}

}  // namespace
