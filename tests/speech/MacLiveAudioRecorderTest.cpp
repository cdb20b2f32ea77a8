/*
 * Runs the recorder against fakes, so no sound device, recogniser or real waiting is involved.
 * makeRecorder() hands the fixture's input control, recogniser and manual clock to a recorder, and
 * feed() pushes audio blocks through that control. What the recorder reports returns through its
 * handlers into the fixture's lists and counter. Levels and preview texts arrive as queued calls,
 * so a test has to process events before it checks them. Time moves only when a test advances the
 * clock, so a wait that ends without an advance was ended by something other than its limit.
 */
#include "speech/MacLiveAudioRecorder.h"

#include "SpeechTestSupport.h"
#include "platform/AsyncTask.h"
#include "platform/UserDefaults.h"
#include "speech/MacAppleSpeechPreview.h"
#include "speech/MacCaptureEngineEvents.h"
#include "speech/MacVoiceInputPrefs.h"
#include "speech/WAVEncoding.h"
#include "support/FakeAudioCapture.h"
#include "support/FakeSpeechRecognizer.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using FinalTranscript = MacTalkRecording::FinalTranscript;
using std::chrono::duration;

namespace {

// One block is 1024 / 16000 = 0.064 s of sound, the smallest step in which these tests can feed
// audio.
constexpr int BlockFrames = 1024;

// The rms that gives a meter level.
float rmsForLevel(double level)
{
    // Level 0 stands for -50 dB and level 1 for -10 dB, 40 dB apart. Level 0.2 gives -42 dB, an
    // rms of about 0.0079, and level 0.6 gives -26 dB, about 0.05.
    return float(std::pow(10.0, (level * 40.0 - 50.0) / 20.0));
}

// Each test builds its own recorder as a local, so the recorder is gone before the members its
// services and handlers point to.
class MacLiveAudioRecorderTest : public ::testing::Test {
protected:
    // Settings must be written to defaults before this call, as the silence length is already in
    // the detector before start(). The service lambdas read the fixture when they are called, so
    // inputExists and the input control can still be changed up to start().
    std::unique_ptr<MacLiveAudioRecorder> makeRecorder(MacLiveAudioRecorder::Target target = {})
    {
        const MacVoiceInputPrefs prefs(defaults);
        MacLiveAudioRecorder::Services services;
        services.makeCapture = [this]() -> std::unique_ptr<AudioCapture> {
            return inputExists ? std::make_unique<FakeAudioCapture>(input) : nullptr;
        };
        services.makeRecognizer = [this](const QLocale& locale) {
            askedLocales.push_back(locale);
            // The recogniser is a member of the fixture, so the shared pointer gets a deleter that
            // does nothing. A normal one would delete an object that was never allocated on its
            // own.
            return std::shared_ptr<SpeechRecognizer>(&recognizer, [](SpeechRecognizer*) {});
        };
        services.engineEvents = &engineEvents;
        // The same object tells the time and does the sleeping, so one advance() moves elapsed()
        // and wakes the waits that fall due.
        services.clock = &clock;
        services.sleeper = &clock;
        auto recorder = std::make_unique<MacLiveAudioRecorder>(prefs, std::move(target), std::move(services));
        recorder->setHandlers([this](double level) { levels.push_back(level); },
                              [this](const QString& text) { partials.append(text); }, [this] { ++autoStops; });
        return recorder;
    }

    // Blocks of 1024 frames at 16 kHz of one constant value, then the queued levels are handled.
    void feed(double seconds, float value)
    {
        // With a constant value the rms of a block equals that value, so feeding rmsForLevel(x)
        // yields the meter level x.
        const QByteArray block = audiosignals::constant(BlockFrames / 16000.0, value);
        // Rounds to whole blocks, so the time fed differs a little from the time asked for: 0.5 s
        // becomes 8 blocks (0.512 s), 0.3 s becomes 5 (0.32 s) and 2.0 s becomes 31 (1.984 s). A
        // refused block ends only this helper, not the test that called it.
        for (int blocks = int(std::lround(seconds * 16000 / BlockFrames)); blocks > 0; --blocks)
            ASSERT_TRUE(input->feed(block));
        deliver();
    }
    // Levels and preview texts reach the main thread as queued calls.
    static void deliver() { QCoreApplication::processEvents(); }
    FakeSpeechRecognizer::Recognition& recognition() { return recognizer.last(); }

    QTemporaryDir folder;
    // Needs folder to be constructed first, so the order of these two members matters.
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    ManualClock clock;
    // Shared with the FakeAudioCapture that the recorder owns, so a test can feed blocks and read
    // the start and stop counts after the capture has been handed over.
    std::shared_ptr<FakeAudioCapture::Control> input = std::make_shared<FakeAudioCapture::Control>();
    bool inputExists = true;
    FakeSpeechRecognizer recognizer;
    MacCaptureEngineEvents engineEvents;
    std::vector<QLocale> askedLocales;
    std::vector<double> levels;
    QStringList partials;
    int autoStops = 0;
};

TEST_F(MacLiveAudioRecorderTest, withoutAUsableInputStartFailsWithCodeTwo)
{
    struct Case {
        const char* name;
        bool exists;
        AudioStreamFormat format;
    };
    // No capture at all, a rate of zero and a channel count of zero are all reported as the same
    // error, so callers have one case to handle.
    const Case cases[] = {
        {"noInput", false, audiosignals::MonoFloat16k},
        {"noSampleRate", true, {0, 1}},
        {"noChannel", true, {48000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inputExists = c.exists;
        input->format = c.format;
        const auto recorder = makeRecorder();
        try {
            runTask(recorder->start(CancelToken()));
            // Without this a start() that returned normally would pass unnoticed, as the checks in
            // the handler would not run.
            ADD_FAILURE() << "start() did not fail";
        } catch (const MacLiveAudioRecorder::StartError& error) {
            EXPECT_EQ(error.code(), 2);
            EXPECT_EQ(error.localizedDescription(), u"No active audio input."_s);
        }
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(recorder->stop(), std::nullopt);
    }
}

TEST_F(MacLiveAudioRecorderTest, aStreamThatDoesNotStartThrowsItsOwnErrorAndDropsThePreview)
{
    // Unlike a missing input, a refusal by the stream keeps its own type and message and is not
    // turned into a StartError.
    input->startFailure = u"Connection refused"_s;
    const auto recorder = makeRecorder();
    try {
        runTask(recorder->start(CancelToken()));
        ADD_FAILURE() << "start() did not fail";
    } catch (const AudioCaptureError& error) {
        EXPECT_EQ(error.message(), u"Connection refused"_s);
    }
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->preview(), nullptr);
    // The recognition exists although the stream never ran: the preview is set up before the
    // stream is started, so the failure path has to cancel it.
    EXPECT_TRUE(recognition().cancelled());
    EXPECT_EQ(recorder->elapsed(), 0);
}

TEST_F(MacLiveAudioRecorderTest, aStreamSlowToStartRecordsOnlyOnceItRunsAndACancelDropsIt)
{
    struct Case {
        const char* name;
        bool cancelled;
        std::optional<QString> failure;
    };
    const Case cases[] = {
        {"runsLate", false, std::nullopt},
        {"refusesLate", false, u"Stream error"_s},
        {"cancelledMeanwhile", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the stream's start open until answerStart(), which gives the test a moment in
        // which start() is still waiting.
        input->holdStart = true;
        input->startFailure = c.failure;
        const auto recorder = makeRecorder();
        const CancelToken token;
        // Holds three states: no value while start() is pending, an empty string when it
        // succeeded, and otherwise the error's message or "cancelled".
        std::optional<QString> ended;
        runTask([&]() -> QCoro::Task<> {
            // The task runs at once up to the held start, so the checks below see the recorder in
            // the middle of starting. It passes the outer token to start(), not the one the task
            // gets, because the outer one is what the test cancels.
            const AsyncTask starting = AsyncTask::startNow("start", [&](CancelToken) -> QCoro::Task<> {
                try {
                    co_await recorder->start(token);
                    ended = QString();
                } catch (const AudioCaptureError& error) {
                    ended = error.message();
                } catch (const CancellationError&) {
                    ended = u"cancelled"_s;
                }
            });
            EXPECT_FALSE(recorder->isRecording()) << "nothing records while the stream has not started";
            EXPECT_FALSE(ended);
            if (c.cancelled)
                token.cancel();
            else
                input->answerStart();
            // The task refers to locals of this test, so it must have ended before the scope is
            // left.
            co_await starting.whenFinished();
        });
        EXPECT_EQ(ended, c.cancelled ? u"cancelled"_s : c.failure.value_or(QString()));
        const bool records = !c.cancelled && !c.failure;
        EXPECT_EQ(recorder->isRecording(), records);
        EXPECT_EQ(recognition().cancelled(), !records) << "a preview of a stream that never ran is dropped";
        recorder->cancel();
    }
}

TEST_F(MacLiveAudioRecorderTest, stopWithoutARecordingReturnsNothingAndChangesNothing)
{
    const auto recorder = makeRecorder();
    EXPECT_EQ(recorder->stop(), std::nullopt);

    runTask(recorder->start(CancelToken()));
    feed(0.5, 0.1f);
    const std::optional<QByteArray> clip = recorder->stop();
    ASSERT_TRUE(clip);
    EXPECT_EQ(*clip, encodeWAV(recorder->samples(), 16000));
    EXPECT_EQ(recorder->stop(), std::nullopt);
    // 0.5 s is fed as 8 blocks of 1024 frames, which makes 8192 samples.
    EXPECT_EQ(recorder->samples().size(), 8192);  // still held after stop
}

TEST_F(MacLiveAudioRecorderTest, keepsExactlyTheFirstSixtySeconds)
{
    const auto recorder = makeRecorder();
    runTask(recorder->start(CancelToken()));
    // 75 s becomes 1172 blocks, or 1,200,128 frames. The cap of 960,000 samples falls in the
    // middle of a block (960,000 / 1024 = 937.5), so that block has to be cut, not kept or dropped
    // whole.
    feed(75, 0.1f);
    EXPECT_EQ(recorder->samples().size(), MacLiveAudioRecorder::SampleCap);
    // Level and preview go on past the cap.
    EXPECT_EQ(levels.size(), size_t(std::lround(75 * 16000.0 / BlockFrames)));
    // The recogniser must have heard more than 1,198,976 samples, far above the 960,000 that are
    // kept, so the cap may not hold back its audio.
    EXPECT_GT(recognition().samples(), 75 * 16000 - BlockFrames);
    const std::optional<QByteArray> clip = recorder->stop();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->size(), 44 + 2 * 960'000);  // 60 s of 16-bit samples at 16 kHz
}

TEST_F(MacLiveAudioRecorderTest, meteredLevelsReachTheHandlerUntilTheRecordingEnds)
{
    const auto recorder = makeRecorder();
    runTask(recorder->start(CancelToken()));
    feed(BlockFrames / 16000.0, 0.1f);
    ASSERT_EQ(levels.size(), 1u);
    // An rms of 0.1 is -20 dB, and (-20 + 50) / 40 = 0.75.
    EXPECT_NEAR(levels.front(), 0.75, 1e-5);
    EXPECT_NEAR(recorder->liveLevel(), 0.75, 1e-5);

    // A block whose level is still queued when the recording stops is dropped.
    const QByteArray loud = audiosignals::constant(BlockFrames / 16000.0, 1.0f);
    // Goes straight to the input, because feed() would also process the queued level before stop()
    // is called.
    ASSERT_TRUE(input->feed(loud));
    recorder->stop();
    deliver();
    EXPECT_EQ(levels.size(), 1u);
    EXPECT_EQ(recorder->liveLevel(), 0);
}

TEST_F(MacLiveAudioRecorderTest, elapsedCountsFromTheStartOnTheMonotonicClock)
{
    const auto recorder = makeRecorder();
    EXPECT_EQ(recorder->elapsed(), 0);
    runTask(recorder->start(CancelToken()));
    // Nothing is fed, so the 2.5 s can come only from the clock and not from a count of samples.
    runTask(clock.advance(duration<double>(2.5)));
    EXPECT_DOUBLE_EQ(recorder->elapsed(), 2.5);
    recorder->stop();
    EXPECT_EQ(recorder->elapsed(), 0);
}

TEST_F(MacLiveAudioRecorderTest, handsFreeStopsOnceAfterSpeechAndSilence)
{
    struct Case {
        const char* name;
        bool handsFree;
        bool held;
        int autoStops;
    };
    const Case cases[] = {
        {"handsFree", true, false, 1},
        {"keyHeld", true, true, 0},
        {"handsFreeOff", false, false, 0},
    };
    // The two levels lie 0.4 apart, which is 16 dB, so the detector can tell the speech from the
    // room.
    const float ambient = rmsForLevel(0.2);
    const float speech = rmsForLevel(0.6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setBool(MacVoiceInputPrefs::HandsFreeVADKey, c.handsFree);
        autoStops = 0;
        levels.clear();
        const auto recorder = makeRecorder();
        recorder->setHeld(c.held);
        runTask(recorder->start(CancelToken()));
        // Speech, then silence, twice: the recorder tells its owner once per start.
        for (int round = 0; round < 2; ++round) {
            // A round is 8 ambient blocks for learning the room, 5 blocks of speech and 31 of
            // quiet. The second round would trigger again if the recorder did not remember that it
            // had already told its owner.
            feed(0.5, ambient);
            feed(0.3, speech);
            feed(2.0, ambient);
        }
        EXPECT_EQ(autoStops, c.autoStops);
        EXPECT_FALSE(levels.empty());  // levels flow whether or not the detector runs
        if (c.held) {
            // Quiet starts from nothing at every block while the key is down.
            EXPECT_LE(recorder->detector().quiet, BlockFrames / 16000.0 + 1e-9);
        }
    }
}

TEST_F(MacLiveAudioRecorderTest, aNewStartListensForTheEndOfSpeechAgain)
{
    // The same recorder is started twice, so what the detector heard and the mark that the stop
    // was announced must both be reset by start(). The counter is not cleared in between and
    // therefore equals the number of starts.
    const auto recorder = makeRecorder();
    for (int start = 1; start <= 2; ++start) {
        runTask(recorder->start(CancelToken()));
        EXPECT_FALSE(recorder->detector().speechDetected);
        feed(0.5, rmsForLevel(0.2));
        feed(0.3, rmsForLevel(0.6));
        feed(2.0, rmsForLevel(0.2));
        EXPECT_EQ(autoStops, start);
        recorder->stop();
    }
}

TEST_F(MacLiveAudioRecorderTest, releasingTheKeyBeforeSpeechLearnsTheRoomAgain)
{
    defaults.setDouble(MacVoiceInputPrefs::SilenceKey, 0.7);
    const auto recorder = makeRecorder();
    EXPECT_DOUBLE_EQ(recorder->detector().quietFor, 0.7);
    recorder->setHeld(true);
    runTask(recorder->start(CancelToken()));
    feed(1.0, rmsForLevel(0.2));
    // Makes sure something was learned while the key was down. Otherwise the check after the
    // release would pass without a reset.
    ASSERT_TRUE(recorder->detector().smooth);
    recorder->setHeld(false);
    const MacSilenceDetector& detector = recorder->detector();
    EXPECT_FALSE(detector.smooth);
    EXPECT_EQ(detector.activeSpeech, 0);
    EXPECT_EQ(detector.settledSpeech, 0);
    EXPECT_EQ(detector.quiet, 0);
    // The new settling time of 0.3 s counts from the detector's present age. Counted from zero, it
    // would already be over after the second of sound fed above.
    EXPECT_NEAR(detector.settleUntil, detector.age + 0.3, 1e-9);
}

TEST_F(MacLiveAudioRecorderTest, theHubEngineRecordsWithoutAPreview)
{
    defaults.setString(MacVoiceInputPrefs::EngineKey, u"hub"_s);
    const auto recorder = makeRecorder();
    EXPECT_FALSE(recorder->streamingPreviewEnabled());
    runTask(recorder->start(CancelToken()));
    feed(0.5, 0.1f);
    ASSERT_TRUE(recorder->stop());
    // The recogniser is not even asked for, so this engine needs none to be installed.
    EXPECT_TRUE(askedLocales.empty());
    EXPECT_EQ(recorder->partialTranscript(), QString());
    // The fallback comes back at once: nobody advances the clock here, so a wait for the 0.8 s
    // would not end.
    expectFinal(runTask(recorder->finalTranscript(u"typed"_s, 0.8)), {u"typed"_s, false});
}

TEST_F(MacLiveAudioRecorderTest, thePreviewListensInTheCapturesLanguage)
{
    struct Case {
        const char* name;
        std::optional<QString> language;
        std::optional<QString> hintsLanguage;
        QLocale expected;
    };
    // The capture's own language wins over the one in the hints. French, like no language at all,
    // leads to the default locale.
    const Case cases[] = {
        {"english", u"en"_s, std::nullopt, QLocale(QLocale::English)},
        {"spanish", u"es"_s, std::nullopt, QLocale(QLocale::Spanish)},
        {"hintsJapanese", std::nullopt, u"ja"_s, QLocale(QLocale::Japanese)},
        {"ownBeforeHints", u"zh"_s, u"es"_s, QLocale(QLocale::Chinese)},
        {"frenchUsesTheUsers", u"fr"_s, std::nullopt, QLocale()},
        {"noneUsesTheUsers", std::nullopt, std::nullopt, QLocale()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list grows with each start, and the check below expects just the one request of this
        // case.
        askedLocales.clear();
        MacLiveAudioRecorder::Target target;
        target.language = c.language;
        if (c.hintsLanguage) {
            target.hints = MacSTTHints{};
            target.hints->language = c.hintsLanguage;
        }
        const auto recorder = makeRecorder(target);
        runTask(recorder->start(CancelToken()));
        ASSERT_EQ(askedLocales.size(), 1u);
        // Compares languages only, as the territory of the locale does not matter here.
        EXPECT_EQ(askedLocales.front().language(), c.expected.language());
    }
}

TEST_F(MacLiveAudioRecorderTest, thePreviewHearsTheCaptureAndSettlesAfterStop)
{
    MacLiveAudioRecorder::Target target;
    target.title = u"Release notes"_s;
    target.sessionNames = {u"Atlas"_s};
    target.hints = MacSTTHints{};
    // The correction has to reach the live text as well as the final one, so the recogniser is
    // made to send the misheard word both times.
    target.hints->heardAs = HeardAsCorrections({{u"jason"_s, u"JSON"_s}});
    const auto recorder = makeRecorder(target);
    runTask(recorder->start(CancelToken()));
    ASSERT_TRUE(recognition().contextualStrings);
    EXPECT_TRUE(recognition().contextualStrings->contains(u"Release notes"_s));
    EXPECT_TRUE(recognition().contextualStrings->contains(u"Atlas"_s));

    feed(1.0, 0.1f);
    // 1.0 s is 15.6 blocks and is rounded to 16, so the recogniser gets 16,384 samples.
    EXPECT_EQ(recognition().samples(), 16 * BlockFrames);
    recognition().send(u"check the jason"_s);
    deliver();
    EXPECT_EQ(partials, QStringList{u"check the JSON"_s});
    EXPECT_EQ(recorder->partialTranscript(), u"check the JSON"_s);

    ASSERT_TRUE(recorder->stop());
    EXPECT_TRUE(recognition().audioEnded());
    // stop() ends the audio but keeps the preview as the finishing one, since its last words may
    // still come. finalTranscript() then uses it up.
    ASSERT_NE(recorder->finishingPreview(), nullptr);
    recognition().send(u"check the jason file"_s, true);
    expectFinal(runTask(recorder->finalTranscript(u"fallback"_s, 0.8)), {u"check the JSON file"_s, true});
    EXPECT_EQ(recorder->finishingPreview(), nullptr);
    EXPECT_EQ(recorder->partialTranscript(), u"check the JSON file"_s);
    // A second call finds no preview any more.
    expectFinal(runTask(recorder->finalTranscript(u"fallback"_s, 0.8)), {u"fallback"_s, false});
}

TEST_F(MacLiveAudioRecorderTest, aPreviewWithoutWordsGivesTheFallbackAfterTheTimeLimit)
{
    const auto recorder = makeRecorder();
    runTask(recorder->start(CancelToken()));
    feed(0.5, 0.0f);
    ASSERT_TRUE(recorder->stop());
    const FinalTranscript result = runTask([&]() -> QCoro::Task<FinalTranscript> {
        // The wait has to begin before the clock moves. Started after the advance, its limit would
        // lie 0.8 s further on and the test would hang.
        QCoro::Task<FinalTranscript> waiting = recorder->finalTranscript(u"live text"_s, 0.8);
        co_await clock.advance(duration<double>(0.8));
        co_return co_await std::move(waiting);
    });
    expectFinal(result, {u"live text"_s, false});
    EXPECT_TRUE(recognition().cancelled());
}

TEST_F(MacLiveAudioRecorderTest, cancelAfterStopDropsTheSamplesAndTheFinishingPreview)
{
    const auto recorder = makeRecorder();
    runTask(recorder->start(CancelToken()));
    feed(0.5, 0.1f);
    recognition().send(u"words"_s);
    deliver();
    ASSERT_TRUE(recorder->stop());
    recorder->cancel();
    EXPECT_TRUE(recorder->samples().isEmpty());
    EXPECT_EQ(recorder->finishingPreview(), nullptr);
    EXPECT_TRUE(recognition().cancelled());
    EXPECT_EQ(recorder->partialTranscript(), QString());
    // stop() has already stopped the stream, so the cancel that follows must not stop it a second
    // time.
    EXPECT_EQ(input->stops, 1);
}

TEST_F(MacLiveAudioRecorderTest, aNewStartBeginsWithNoSamples)
{
    const auto recorder = makeRecorder();
    runTask(recorder->start(CancelToken()));
    feed(0.5, 0.1f);
    ASSERT_TRUE(recorder->stop());
    runTask(recorder->start(CancelToken()));
    // Checked before a new block is fed, so samples left over from the first recording would show.
    EXPECT_TRUE(recorder->samples().isEmpty());
    EXPECT_EQ(input->starts, 2);
}

TEST_F(MacLiveAudioRecorderTest, aChangedInputIsAnnouncedAndTheRecordingGoesOn)
{
    const auto recorder = makeRecorder();
    QSignalSpy changes(&engineEvents, &MacCaptureEngineEvents::configurationChanged);
    runTask(recorder->start(CancelToken()));
    // The change comes in the middle of a recording. The blocks fed afterwards must still arrive,
    // so announcing it may not end or detach the capture.
    input->changeConfiguration();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(recorder->isRecording());
    feed(0.5, 0.1f);
    EXPECT_FALSE(recorder->samples().isEmpty());
}

TEST_F(MacLiveAudioRecorderTest, aRecorderThatGoesAwayAnswersTheWaitForItsFinalText)
{
    auto recorder = makeRecorder();
    runTask(recorder->start(CancelToken()));
    feed(0.5, 0.1f);
    recognition().send(u"half"_s);
    deliver();
    ASSERT_TRUE(recorder->stop());
    const FinalTranscript result = runTask([&]() -> QCoro::Task<FinalTranscript> {
        QCoro::Task<FinalTranscript> waiting = recorder->finalTranscript(u"fallback"_s, 0.8);
        // Destroys the recorder while the wait is pending. The waiting task must be answered and
        // may not touch the recorder afterwards. It gets the last partial text, not the fallback,
        // marked as not final, and no clock advance is needed.
        recorder.reset();
        co_return co_await std::move(waiting);
    });
    expectFinal(result, {u"half"_s, false});
}

}  // namespace
