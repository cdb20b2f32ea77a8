/*
 * Checks how a capture that carries both samples and an on-device text becomes one transcript or
 * none. The engine setting, the installed model and the backend's outcome decide between Whisper's
 * text and the text given. The fixture joins real preferences and a real model store, kept in
 * temporary folders, to a fake backend and a manual clock. After an attempt the manager publishes
 * which model is loaded, and it unloads the model after 300 s without use, under memory pressure
 * or in the low resource state. Failures of Whisper show only as debug messages, so the log is
 * captured too.
 */
#include "speech/MacLocalSTTManager.h"

#include "FakeWhisperRuntime.h"
#include "platform/MemoryPressureSource.h"
#include "platform/SignalWait.h"
#include "platform/UserDefaults.h"
#include "speech/MacLocalSTTError.h"
#include "speech/MacWhisperBackend.h"
#include "speech/MacWhisperModelStore.h"
#include "speech/MacWhisperProcessBackend.h"
#include "support/FakeWhisperBackend.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Engine = MacVoiceInputPrefs::STTEngine;
using Kind = MacVoiceInputPrefs::WhisperModelKind;

// Builds the hints through the real decoder, so the tests use the JSON keys and not the fields.
MacSTTHints hints(QJsonObject json)
{
    return MacSTTHints::decode(json);
}

// Starts each test with the small model installed and debug messages switched on.
class MacLocalSTTManagerTest : public ::testing::Test {
protected:
    MacLocalSTTManagerTest()
    {
        // Lets the debug messages of this category through, which the log checks depend on. The
        // rules hold for the whole process, so the destructor resets them for the tests that
        // follow.
        QLoggingCategory::setFilterRules(u"com.cvqk93.corvane.mac.client.debug=true"_s);
        install(Kind::smallEnQ5_1);
    }
    ~MacLocalSTTManagerTest() override { QLoggingCategory::setFilterRules(QString()); }

    // Puts a placeholder file where the store expects the model and has the store look again. It
    // can be called repeatedly, which the engine test uses to restore a model it removed.
    void install(Kind kind)
    {
        QDir().mkpath(folder.path());
        QFile file(store.modelPath(kind));
        file.open(QIODevice::WriteOnly);
        file.write("model");
        store.refreshInstalled();
    }

    // The default capture has samples, so Whisper may be tried, and a finished on-device text to
    // fall back on. A test changes only the part it is about.
    MacLocalSTTManager::Capture capture(std::optional<QString> appleText = u"apple words"_s, bool appleFinal = true)
    {
        MacLocalSTTManager::Capture capture;
        capture.samples = {0.1f, -0.1f};
        capture.appleText = std::move(appleText);
        capture.appleFinal = appleFinal;
        return capture;
    }

    std::optional<MacLocalTranscript> transcribe(MacLocalSTTManager::Capture given)
    {
        return runTask(manager.transcribe(std::move(given), CancelToken()));
    }

    QStringList logged() const { return log.messages(QtDebugMsg); }

    // The order of the members matters: the preferences need the defaults and the store needs both
    // the preferences and the folder. The manager keeps plain pointers to what comes before it, so
    // it is declared later and destroyed earlier.
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(u"defaults.ini"_s)};
    MacVoiceInputPrefs prefs{defaults};
    QTemporaryDir folder;
    MacWhisperModelStore store{prefs, {folder.path(), &MacWhisperModelStore::publishedExpectation}};
    std::shared_ptr<FakeWhisperBackend> backend = std::make_shared<FakeWhisperBackend>();
    ManualClock clock;
    MemoryPressureSource memoryPressure;
    MacLocalSTTManager manager{{&prefs, &store, backend, &clock, &clock, &memoryPressure}};
    LogCapture log;
};

}  // namespace

TEST_F(MacLocalSTTManagerTest, theEngineSettingDecidesBetweenWhisperAndTheOnDeviceText)
{
    const MacLocalTranscript whisper{u"whisper words"_s, false, u"whisper-metal"_s};
    const MacLocalTranscript apple{u"apple words"_s, false, u"apple-on-device"_s};
    const auto transcriptionFailed = std::make_exception_ptr(MacLocalSTTError::transcriptionFailed(u"exit 1"_s));
    struct Case {
        const char* name;
        Engine engine;
        QString whisperText;
        std::exception_ptr failure;
        bool installed;
        std::optional<MacLocalTranscript> expected;
        bool whisperTried;
    };
    // Automatic tries Whisper and takes the on-device text when there is no model, a failure or
    // only white space. The whisper engine gives no transcript in those cases, apple leaves
    // Whisper untried and hub gives nothing locally.
    const Case cases[] = {
        {"autoWhisper", Engine::automatic, u"whisper words"_s, nullptr, true, whisper, true},
        {"autoWhisperBlank", Engine::automatic, u" \n\t"_s, nullptr, true, apple, true},
        {"autoWhisperFails", Engine::automatic, {}, transcriptionFailed, true, apple, true},
        {"autoNoModel", Engine::automatic, u"whisper words"_s, nullptr, false, apple, false},
        {"whisperOnly", Engine::whisper, u"whisper words"_s, nullptr, true, whisper, true},
        {"whisperBlank", Engine::whisper, u"  "_s, nullptr, true, std::nullopt, true},
        {"whisperFails", Engine::whisper, {}, transcriptionFailed, true, std::nullopt, true},
        {"whisperNoModel", Engine::whisper, u"whisper words"_s, nullptr, false, std::nullopt, false},
        {"appleOnly", Engine::apple, u"whisper words"_s, nullptr, true, apple, false},
        {"hubOnly", Engine::hub, u"whisper words"_s, nullptr, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.setEngine(c.engine);
        // Text, failure and count are all set again for each case because the backend is shared. A
        // failure left from the case before would hide this one's text.
        backend->text = c.whisperText;
        backend->failure = c.failure;
        backend->transcriptions = 0;
        // The store is not told of the removal, so the missing file has to be noticed during the
        // transcription itself.
        if (!c.installed)
            QFile::remove(store.modelPath(Kind::smallEnQ5_1));
        EXPECT_EQ(transcribe(capture()), c.expected);
        // Separates a Whisper that was tried and gave nothing from one that was passed over, which
        // the transcript alone cannot show.
        EXPECT_EQ(backend->transcriptions, c.whisperTried ? 1 : 0);
        install(Kind::smallEnQ5_1);
    }
}

TEST_F(MacLocalSTTManagerTest, whisperIsSkippedWithoutARuntimeOrSamplesAndNothingIsLogged)
{
    // The missing runtime is known before the attempt, so this counts as a skip. The same lack
    // reported as an error from a running attempt is logged, as the next test shows.
    backend->runtimeAvailable = false;
    EXPECT_EQ(transcribe(capture())->engine, u"apple-on-device"_s);
    backend->runtimeAvailable = true;
    MacLocalSTTManager::Capture silent = capture();
    silent.samples.clear();
    EXPECT_EQ(transcribe(silent)->engine, u"apple-on-device"_s);
    EXPECT_EQ(backend->transcriptions, 0);
    EXPECT_TRUE(logged().isEmpty());
}

TEST_F(MacLocalSTTManagerTest, aWhisperFailureIsLoggedWithItsReasonAndFallsBack)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString reason;
    };
    // The log names the kind of failure only. The details "bad" and "no exec" must not appear in
    // it, and an exception of a foreign type is caught as well and gets a general reason.
    const Case cases[] = {
        {"transcriptionFailed", std::make_exception_ptr(MacLocalSTTError::transcriptionFailed(u"bad"_s)),
         u"transcription failed"_s},
        {"runtimeUnavailable", std::make_exception_ptr(MacLocalSTTError::runtimeUnavailable()),
         u"runtime unavailable"_s},
        {"modelNotInstalled", std::make_exception_ptr(MacLocalSTTError::modelNotInstalled()), u"model not installed"_s},
        {"other", std::make_exception_ptr(std::runtime_error("no exec")), u"unexpected error"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check below compares the whole list, so each case needs an empty log and may write
        // exactly one message.
        log.clear();
        backend->failure = c.failure;
        const std::optional<MacLocalTranscript> result = transcribe(capture(u"apple words"_s, false));
        EXPECT_EQ(result, (MacLocalTranscript{u"apple words"_s, true, u"apple-on-device"_s}))
            << "uncertain when the recogniser did not finish";
        EXPECT_EQ(logged(), QStringList{u"STT: Whisper failed ("_s + c.reason + u"); falling back"_s});
    }
}

TEST_F(MacLocalSTTManagerTest, localTranscriptionNeedsTheUsersAndTheHubsLeave)
{
    struct Case {
        const char* name;
        Engine engine;
        bool voiceprintEnrolled;
        std::optional<MacSTTHints> hints;
        bool allowed;
    };
    // The hub engine, an enrolled voiceprint and hints that ask for verification each forbid local
    // work on their own. The last case shows that this also holds for the apple engine, which
    // needs no Whisper.
    const Case cases[] = {
        {"noHints", Engine::automatic, false, std::nullopt, true},
        {"hintsWithoutVerification", Engine::automatic, false, hints({{u"verification_enabled"_s, false}}), true},
        {"hubEngine", Engine::hub, false, std::nullopt, false},
        {"voiceprint", Engine::automatic, true, std::nullopt, false},
        {"verification", Engine::apple, false, hints({{u"verification_enabled"_s, true}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.setEngine(Engine::automatic);
        transcribe(capture());  // a model is loaded and its idle count runs
        // Uses up 200 s of the 300 s idle limit before the capture under test.
        runTask(clock.advance(200s));

        prefs.setEngine(c.engine);
        // The question and the transcription itself must give the same answer, so both are checked
        // with the same hints and voiceprint.
        EXPECT_EQ(manager.allowsLocal(c.hints, c.voiceprintEnrolled), c.allowed);
        MacLocalSTTManager::Capture given = capture();
        given.hints = c.hints;
        given.voiceprintEnrolled = c.voiceprintEnrolled;
        const int before = backend->transcriptions;
        const std::optional<MacLocalTranscript> result = transcribe(given);
        EXPECT_EQ(result.has_value(), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(backend->transcriptions, before) << "nothing was tried";
        }
        // An allowed capture restarted the count, so only 100 s have passed and the model stays.
        // After a refused one the first count reaches 200 + 100 = 300 s and the model is unloaded.
        runTask(clock.advance(100s));
        EXPECT_EQ(manager.isModelLoaded(), c.allowed) << "a refused capture leaves the idle count as it ran";
    }
}

TEST_F(MacLocalSTTManagerTest, transcriptsAreCleanedCorrectedAndTrimmed)
{
    // A zero-width space stands inside the misheard phrase here, and a line break does in
    // Whisper's text below. Cleaning has to come before the correction, or "cloud code" would not
    // match in either.
    MacLocalSTTManager::Capture given = capture(u"  deploy to cloud\u200b code \n"_s);
    given.hints = hints({{u"heard_as"_s, QJsonObject{{u"cloud code"_s, u"Claude Code"_s}}}});
    backend->text = u"\tship it with cloud\ncode  "_s;
    EXPECT_EQ(transcribe(given)->text, u"ship it with Claude Code"_s);

    prefs.setEngine(Engine::apple);
    EXPECT_EQ(transcribe(given)->text, u"deploy to Claude Code"_s);
    EXPECT_EQ(transcribe(capture(u" \u200b\n "_s)), std::nullopt) << "nothing left after cleaning";
}

TEST_F(MacLocalSTTManagerTest, whisperIsGivenTheModelTheLanguageAndThePrompt)
{
    // The capture asks for German and its hints for French, so the language the backend receives
    // shows which source won.
    MacLocalSTTManager::Capture given = capture();
    given.language = u"de"_s;
    given.targetTitle = u"Release notes"_s;
    given.sessionNames = {u"Pixel"_s};
    given.hints = hints({{u"names"_s, QJsonArray{u"Mirel"_s}}, {u"language"_s, u"fr"_s}});
    transcribe(given);
    EXPECT_EQ(backend->loadedPaths.last(), store.modelPath(Kind::smallEnQ5_1));
    EXPECT_EQ(backend->language, u"en"_s) << "the small model is English only";
    // The order is the target's title, the session names, the names from the hints and then a
    // fixed list.
    EXPECT_EQ(backend->prompt, u"Release notes, Pixel, Mirel, Claude, Codex, Corvane, Z5"_s);
    EXPECT_EQ(backend->gpu.last(), true);

    // The setting changes while the small model is loaded, so the next transcription has to load
    // the newly chosen one. This model is not limited to English and gets the capture's language.
    prefs.setWhisperModel(Kind::largeV3TurboQ5_0);
    install(Kind::largeV3TurboQ5_0);
    transcribe(given);
    EXPECT_EQ(backend->loadedPaths.last(), store.modelPath(Kind::largeV3TurboQ5_0));
    EXPECT_EQ(backend->language, u"de"_s);
    given.language.reset();
    transcribe(given);
    EXPECT_EQ(backend->language, u"fr"_s) << "the hints' language without the capture's";
    EXPECT_EQ(manager.loadedModel(), Kind::largeV3TurboQ5_0);
}

TEST_F(MacLocalSTTManagerTest, theLoadedModelIsPublishedAfterEachAttempt)
{
    EXPECT_FALSE(manager.isModelLoaded());
    // Moves the clock off its starting value, so the time of use cannot be mistaken for it.
    runTask(clock.advance(5s));
    transcribe(capture());
    EXPECT_TRUE(manager.isModelLoaded());
    EXPECT_EQ(manager.loadedModel(), Kind::smallEnQ5_1);
    EXPECT_EQ(manager.lastUsedAt(), clock.uptime());
    const double usedAt = clock.uptime();

    // Without this step a failed attempt that wrongly updated the time of use would write the same
    // value and go unnoticed.
    runTask(clock.advance(5s));
    backend->failure = std::make_exception_ptr(MacLocalSTTError::transcriptionFailed({}));
    transcribe(capture());
    EXPECT_TRUE(manager.isModelLoaded()) << "the backend still holds it";
    EXPECT_EQ(manager.loadedModel(), Kind::smallEnQ5_1);
    EXPECT_EQ(manager.lastUsedAt(), usedAt) << "only success counts as use";

    // The failure set above is still in force. This time the backend drops its model, and the
    // manager must report what the backend holds and not what it last loaded.
    backend->keepsModelOnFailure = false;
    transcribe(capture());
    EXPECT_FALSE(manager.isModelLoaded());
    EXPECT_EQ(manager.loadedModel(), std::nullopt);
    EXPECT_EQ(manager.lastUsedAt(), usedAt);
}

TEST_F(MacLocalSTTManagerTest, anIdleModelIsUnloadedAfterFiveMinutesOfTheInjectedClock)
{
    transcribe(capture());
    runTask(clock.advance(100s));
    transcribe(capture());  // restarts the count
    // 399 s have passed since the first capture but 299 s since the second, so the model may go
    // only if the second capture did not restart the count.
    runTask(clock.advance(299s));
    EXPECT_TRUE(manager.isModelLoaded());
    EXPECT_FALSE(manager.unloadIfIdle()) << "not idle long enough";
    EXPECT_EQ(backend->stops, 0);
    // Completes the 300 s. The timer unloads the model by itself, with no call from the test.
    runTask(clock.advance(1s));
    EXPECT_FALSE(manager.isModelLoaded());
    EXPECT_EQ(manager.loadedModel(), std::nullopt);
    EXPECT_EQ(backend->stops, 1);
    EXPECT_TRUE(manager.lastUsedAt().has_value()) << "kept";
    // No sleep is left over, so the timer does not start again once there is nothing to unload.
    EXPECT_EQ(clock.sleeping(), 0);
}

TEST_F(MacLocalSTTManagerTest, noSuccessMeansTheIdleTimerLeavesAModelButPressureDoesNot)
{
    backend->failure = std::make_exception_ptr(MacLocalSTTError::transcriptionFailed({}));
    transcribe(capture());
    ASSERT_TRUE(manager.isModelLoaded());
    // Twice the idle limit. Idle time is measured from the last success, and without one there is
    // nothing to measure from.
    runTask(clock.advance(600s));
    EXPECT_TRUE(manager.isModelLoaded()) << "never used successfully, so never idle";

    // Pressure does not ask when the model was last used. The result is checked straight after the
    // signal, so the unloading must be done before the signal returns.
    Q_EMIT memoryPressure.pressure();
    EXPECT_FALSE(manager.isModelLoaded());
    EXPECT_EQ(backend->stops, 1);
    Q_EMIT memoryPressure.pressure();
    EXPECT_EQ(backend->stops, 2) << "an already stopped backend is stopped again";
}

TEST_F(MacLocalSTTManagerTest, inTheLowResourceStateEveryTranscriptionEndsUnloadedWithoutTheGPU)
{
    manager.setLowResource(true);
    // The transcript keeps the engine's usual name although the GPU is switched off for it.
    EXPECT_EQ(transcribe(capture())->engine, u"whisper-metal"_s);
    EXPECT_EQ(backend->gpu.last(), false);
    EXPECT_FALSE(manager.isModelLoaded());
    EXPECT_EQ(backend->stops, 1);
    // The model is already gone when the transcription ends, so no idle count is started.
    EXPECT_EQ(clock.sleeping(), 0);
}

TEST_F(MacLocalSTTManagerTest, aCancelledCaptureEndsAsCancelledAndTheModelStillGoesIdle)
{
    // The fake backend stays busy until the token is cancelled, which makes the cancel hit a
    // transcription under way.
    backend->waitsForCancel = true;
    const CancelToken token;
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<std::optional<MacLocalTranscript>> running = manager.transcribe(capture(), token);
        token.cancel();  // the runtime is at work by now
        // The cancellation reaches the caller as an exception. It must not turn into the on-device
        // text, although the capture has one to fall back on.
        EXPECT_THROW(co_await running, CancellationError);
    });
    EXPECT_TRUE(logged().isEmpty()) << "a cancellation is no failure";
    EXPECT_TRUE(manager.isModelLoaded());
    // Moves no time but lets the idle count that was started come as far as its sleep.
    runTask(clock.advance(0s));
    EXPECT_EQ(clock.sleeping(), 1) << "the idle count runs";
}

// The real backend with the stand-in one-shot command that fails.
TEST(MacLocalSTTManagerWithRuntimeTest, aFailingCommandFallsBackToTheOnDeviceText)
{
    // This test has no fixture, so it sets the logging rules itself and resets them at its end.
    QLoggingCategory::setFilterRules(u"com.cvqk93.corvane.mac.client.debug=true"_s);
    QTemporaryDir root;
    UserDefaults defaults(root.filePath(u"defaults.ini"_s));
    MacVoiceInputPrefs prefs(defaults);
    MacWhisperModelStore store(prefs, {root.filePath(u"models"_s), &MacWhisperModelStore::publishedExpectation});
    QDir().mkpath(store.directory());
    QFile model(store.modelPath(Kind::smallEnQ5_1));
    model.open(QIODevice::WriteOnly);
    model.write("model");
    // Closing writes the buffered bytes out, so the store and the backend find a complete file.
    model.close();
    const FakeWhisperRuntime runtime;
    // The command ends with exit code 1 and a message on its error output. The backend has to turn
    // that into a transcription failure, and the message does not show up in the log line checked
    // below.
    runtime.install(u"whisper-cli"_s, {{u"exit"_s, 1}, {u"stderr"_s, u"no such model\n"_s}});
    ManualClock clock;
    // The null pointer at the end means no source of memory pressure, so a manager has to work
    // without one.
    MacLocalSTTManager manager(
        {&prefs, &store, std::make_shared<MacWhisperProcessBackend>(runtime.options()), &clock, &clock, nullptr});
    const LogCapture log;

    MacLocalSTTManager::Capture capture;
    capture.samples = {0.1f, 0.2f};
    capture.appleText = u"on device"_s;
    // An on-device text that was not final makes the fallback transcript uncertain, which is the
    // true in the expected result.
    capture.appleFinal = false;
    const std::optional<MacLocalTranscript> result = runTask(manager.transcribe(capture, CancelToken()));
    EXPECT_EQ(result, (MacLocalTranscript{u"on device"_s, true, u"apple-on-device"_s}));
    EXPECT_EQ(log.messages(QtDebugMsg), QStringList{u"STT: Whisper failed (transcription failed); falling back"_s});
    EXPECT_TRUE(manager.isModelLoaded()) << "one-shot mode keeps the model path";
    QLoggingCategory::setFilterRules(QString());
}
