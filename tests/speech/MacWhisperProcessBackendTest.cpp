/*
 * Exercises a backend that turns audio samples into text through a local whisper runtime, either
 * by posting clips to a server process it keeps running or by starting a command for a single
 * clip. The fixture installs fake executables with scripted behaviour, and the helpers read back
 * the arguments and requests they recorded. load() has to come before transcribe(): it starts the
 * server and waits until it is ready, or settles for the command, in which case serverPort() is
 * zero. The tests follow the fallback from server to command, the reuse and replacement of
 * servers, and the clean-up of processes and scratch files.
 */
#include "speech/MacWhisperProcessBackend.h"

#include "FakeWhisperRuntime.h"
#include "speech/MacLocalSTTError.h"
#include "speech/MacWhisperServer.h"
#include "speech/WAVEncoding.h"
#include "support/TaskRunner.h"
#include "support/TestHub.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Silence, both signs and full scale. The expected WAV bytes are encoded from this same list, so
// the tests follow if it changes.
const QList<float> Samples{0.0f, 0.25f, -0.5f, 1.0f};

QJsonObject replies(std::initializer_list<QJsonObject> inference)
{
    QJsonArray list;
    for (const QJsonObject& reply : inference)
        list.append(reply);
    return {{u"inference"_s, list}};
}

// The text is pasted into the JSON without escaping, so callers escape it themselves: "\\n" in C++
// arrives as \n in the JSON and becomes a newline when parsed. A bare quote would break the reply.
QJsonObject textReply(const QString& text)
{
    return {{u"status"_s, 200}, {u"body"_s, QString(u"{\"text\":\""_s + text + u"\"}"_s)}};
}

QJsonObject oneShot(const QString& out, int exit = 0, const QString& err = {})
{
    return {{u"stdout"_s, out}, {u"exit"_s, exit}, {u"stderr"_s, err}};
}

// A negative index means the latest start; others count from the first and must be in range. The
// result is empty if the program has not been started.
QStringList startArguments(const QString& program, qsizetype index = -1)
{
    const QList<QJsonObject> starts = FakeWhisperRuntime::events(program, u"start"_s);
    if (starts.isEmpty())
        return {};
    QStringList arguments;
    for (const QJsonValue& argument : starts.at(index < 0 ? starts.size() - 1 : index).value(u"args"_s).toArray())
        arguments.append(argument.toString());
    return arguments;
}

QString lastInferenceType(const QString& server)
{
    // Takes the last recorded request whatever its path, so call this right after a transcription.
    const QList<QJsonObject> requests = FakeWhisperRuntime::events(server, u"request"_s);
    return requests.isEmpty() ? QString()
                              : requests.last().value(u"headers"_s).toObject().value(u"content-type"_s).toString();
}

QMap<QString, QByteArray> fieldsOfLastInference(const QString& server)
{
    const QString type = lastInferenceType(server);
    const QList<QByteArray> bodies = FakeWhisperRuntime::requestBodies(server, u"/inference"_s);
    if (bodies.isEmpty())
        return {};
    // The boundary is what follows the first equals sign: "multipart/form-data; boundary=cv-1"
    // yields "cv-1". QMap sorts by key, so tests that compare keys() check which fields were sent,
    // not their order.
    return multipartFields(bodies.last(), type.sliced(type.indexOf(u'=') + 1).toLatin1());
}

QStringList scratchFiles()
{
    // Clips are written here under random names, so the tests match the prefix. An empty list
    // after a call shows that its clip was removed.
    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/corvane"_s).entryList({u"cv-whisper-*"_s}, QDir::Files);
}

class MacWhisperProcessBackendTest : public ::testing::Test {
protected:
    // The runtime is fake, so a few bytes do for a model. What matters is that both files exist,
    // since load() refuses a missing one.
    MacWhisperProcessBackendTest()
    {
        QFile file(model);
        file.open(QIODevice::WriteOnly);
        file.write("model");
        QFile other(otherModel);
        other.open(QIODevice::WriteOnly);
        other.write("other");
    }

    std::shared_ptr<MacWhisperProcessBackend> backend(MacWhisperProcessBackend::Options options)
    {
        return std::make_shared<MacWhisperProcessBackend>(std::move(options));
    }

    MacLocalTranscript transcribe(MacWhisperProcessBackend& whisper, std::optional<QString> language = {},
                                  std::optional<QString> prompt = {})
    {
        // Blocks until the coroutine ends and rethrows what it throws. An absent language or
        // prompt is not the same input as an empty one, and the tests cover both.
        return runTask(whisper.transcribe(Samples, std::move(language), std::move(prompt), CancelToken()));
    }

    // Declared first because the model paths below are built from its folder.
    FakeWhisperRuntime runtime;
    const QString model = runtime.folder(u"models"_s) + u"/ggml-small.en-q5_1.bin"_s;
    const QString otherModel = runtime.folder(u"models"_s) + u"/ggml-large-v3-turbo-q5_0.bin"_s;
};

}  // namespace

TEST_F(MacWhisperProcessBackendTest, serverModePostsEachClipAsMultipartInference)
{
    const QString server = runtime.install(u"whisper-server"_s, replies({textReply(u"  hello world\\n"_s)}));
    // The command is installed with a different text, so a clip that went to it by mistake would
    // show in the transcript and in its recorded starts.
    const QString cli = runtime.install(u"whisper-cli"_s, oneShot(u"from the command"_s));
    const auto whisper = backend(runtime.options());
    ASSERT_TRUE(whisper->isRuntimeAvailable());
    EXPECT_FALSE(whisper->hasLoadedModel());

    // The false turns the GPU off, which is what adds --no-gpu to the arguments below.
    runTask(whisper->load(model, false, CancelToken()));
    ASSERT_TRUE(whisper->hasLoadedModel());
    const quint16 port = whisper->serverPort();
    ASSERT_NE(port, 0);
    EXPECT_EQ(startArguments(server),
              (QStringList{u"--host"_s, u"127.0.0.1"_s, u"--port"_s, QString::number(port), u"--model"_s, model,
                           u"--no-gpu"_s}));
    EXPECT_EQ(FakeWhisperRuntime::events(server, u"start"_s).constFirst().value(u"pdeathsig"_s).toInt(), SIGKILL)
        << "the server dies with the application";

    const MacLocalTranscript transcript = transcribe(*whisper, u"de"_s, u"Claude, Codex"_s);
    // The server's text has spaces in front and a newline behind; both are trimmed.
    EXPECT_EQ(transcript, (MacLocalTranscript{u"hello world"_s, false, u"whisper-metal"_s}));
    const QString contentType = lastInferenceType(server);
    EXPECT_TRUE(contentType.contains(QRegularExpression(u"^multipart/form-data; boundary=cv-[0-9A-F-]{36}$"_s)))
        << contentType.toStdString();
    const QMap<QString, QByteArray> fields = fieldsOfLastInference(server);
    EXPECT_EQ(fields.keys(),
              (QStringList{u"file"_s, u"language"_s, u"prompt"_s, u"response_format"_s, u"temperature"_s}));
    EXPECT_EQ(fields.value(u"response_format"_s), "json");
    EXPECT_EQ(fields.value(u"temperature"_s), "0.0");
    EXPECT_EQ(fields.value(u"language"_s), "de");
    EXPECT_EQ(fields.value(u"prompt"_s), "Claude, Codex");
    // The upload must match the samples encoded at 16000 byte for byte.
    EXPECT_EQ(fields.value(u"file"_s), encodeWAV(Samples, 16000));
    EXPECT_TRUE(FakeWhisperRuntime::events(cli, u"start"_s).isEmpty()) << "the command was not needed";

    transcribe(*whisper, u""_s, u""_s);
    EXPECT_EQ(fieldsOfLastInference(server).keys(), (QStringList{u"file"_s, u"response_format"_s, u"temperature"_s}))
        << "an empty language or prompt is left out";
}

TEST_F(MacWhisperProcessBackendTest, theServerIsKeptForItsModelAndRestartedForAnother)
{
    const QString server = runtime.install(u"whisper-server"_s, replies({textReply(u"ok"_s)}));
    const auto whisper = backend(runtime.options());
    runTask(whisper->load(model, true, CancelToken()));
    EXPECT_EQ(startArguments(server).size(), 6) << "with the GPU there is no --no-gpu";
    // Taken now, because lastPid() will name the new process once another server has started.
    const qint64 first = FakeWhisperRuntime::lastPid(server);

    runTask(whisper->load(model, true, CancelToken()));
    EXPECT_EQ(FakeWhisperRuntime::events(server, u"start"_s).size(), 1) << "the same model keeps its server";

    runTask(whisper->load(otherModel, true, CancelToken()));
    EXPECT_EQ(FakeWhisperRuntime::events(server, u"start"_s).size(), 2);
    // Index 5 is the value after --model, following the pairs for --host and --port.
    EXPECT_EQ(startArguments(server).at(5), otherModel);
    // load() may return before the old process is gone, so its end is waited for.
    EXPECT_TRUE(waitUntil([&] { return FakeWhisperRuntime::hasEnded(first); })) << "the old server ended";

    const qint64 second = FakeWhisperRuntime::lastPid(server);
    whisper->stopServer();
    EXPECT_FALSE(whisper->hasLoadedModel());
    EXPECT_EQ(whisper->serverPort(), 0);
    EXPECT_TRUE(waitUntil([&] { return FakeWhisperRuntime::hasEnded(second); }));
    EXPECT_THROW(transcribe(*whisper), MacLocalSTTError) << "nothing is loaded any more";
}

TEST_F(MacWhisperProcessBackendTest, twoLoadsAtOnceStartOneServer)
{
    // The delay keeps the first load waiting for its server while the second one begins.
    const QString server = runtime.install(u"whisper-server"_s, {{u"readyAfterMs"_s, 200}});
    const auto whisper = backend(runtime.options());
    runTask([&]() -> QCoro::Task<> {
        // A QCoro task starts running when it is created, so both loads are under way before
        // either is awaited. Awaiting each as it is made would test the reuse of a ready server
        // instead.
        QCoro::Task<> first = whisper->load(model, true, CancelToken());
        QCoro::Task<> second = whisper->load(model, true, CancelToken());
        co_await first;
        co_await second;
    });
    EXPECT_EQ(FakeWhisperRuntime::events(server, u"start"_s).size(), 1);
    EXPECT_NE(whisper->serverPort(), 0);
}

TEST_F(MacWhisperProcessBackendTest, aServerSlowToListenIsWaitedForAndAnyAnswerToTheProbeCounts)
{
    struct Case {
        const char* name;
        QJsonObject settings;
    };
    // A 404 still shows that an HTTP server is listening, so the probe does not insist on success.
    const Case cases[] = {
        {"slowToListen", {{u"readyAfterMs"_s, 500}}},
        {"probeNotFound", {{u"probeStatus"_s, 404}}},
    };
    // The command answers "command" and the server "served", so the text shows which of them did
    // the work.
    runtime.install(u"whisper-cli"_s, oneShot(u"command"_s));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject settings = c.settings;
        settings.insert(u"inference"_s, QJsonArray{textReply(u"served"_s)});
        runtime.install(u"whisper-server"_s, settings);
        const auto whisper = backend(runtime.options());
        runTask(whisper->load(model, true, CancelToken()));
        EXPECT_NE(whisper->serverPort(), 0);
        EXPECT_EQ(transcribe(*whisper).text, u"served"_s);
    }
}

TEST_F(MacWhisperProcessBackendTest, aServerThatEndsDuringStartUpLeavesTheOneShotCommandAtOnce)
{
    runtime.install(u"whisper-server"_s, {{u"listen"_s, false}, {u"exitAfterMs"_s, 100}});
    const QString cli = runtime.install(u"whisper-cli"_s, oneShot(u"command"_s));
    MacWhisperProcessBackend::Options options = runtime.options();
    // Far beyond the 100 ms the server lives. A load that waited for the limit instead of noticing
    // the exit would take a minute.
    options.readinessTimeout = 60s;
    const auto whisper = backend(options);
    runTask(whisper->load(model, true, CancelToken()));
    // One-shot mode counts as loaded, so hasLoadedModel() and a zero port go together here.
    EXPECT_TRUE(whisper->hasLoadedModel());
    EXPECT_EQ(whisper->serverPort(), 0) << "one-shot mode";
    EXPECT_EQ(transcribe(*whisper).text, u"command"_s);

    runTask(whisper->load(model, true, CancelToken()));
    EXPECT_EQ(FakeWhisperRuntime::events(runtime.folder() + u"/whisper-server"_s, u"start"_s).size(), 1)
        << "one-shot mode does not try the server again for the same model";
    Q_UNUSED(cli);
}

// Something else listening on the probed port would hear the user and write their message.
TEST_F(MacWhisperProcessBackendTest, aPortAnsweredByAnotherProcessIsNeverTrusted)
{
    TestHub impostor;
    impostor.on("GET", u"/"_s).reply(HubReply::status(200));
    impostor.on("POST", u"/inference"_s).reply(HubReply::json(QJsonObject{{u"text"_s, u"injected"_s}}));
    // Our server runs but does not listen, so whatever answers on the port is a different process.
    const QString server = runtime.install(u"whisper-server"_s, {{u"listen"_s, false}});
    runtime.install(u"whisper-cli"_s, oneShot(u"what was said"_s));
    MacWhisperProcessBackend::Options options = runtime.options();
    // Makes the backend choose the port the hub already holds. The number is copied into the
    // callback, so it does not refer to the hub.
    options.pickPort = [port = impostor.port()] { return port; };
    // Our server will not become ready, so this load runs to its limit; a short one keeps the test
    // quick.
    options.readinessTimeout = 600ms;
    const auto whisper = backend(options);

    runTask(whisper->load(model, true, CancelToken()));
    // Without this, the fallback below could just as well come from a probe that failed to
    // connect.
    EXPECT_FALSE(impostor.requests(QByteArrayView("GET"), u"/").isEmpty()) << "the probe did reach it";
    EXPECT_EQ(whisper->serverPort(), 0) << "one-shot mode";
    EXPECT_EQ(transcribe(*whisper).text, u"what was said"_s);
    EXPECT_TRUE(impostor.requests(QByteArrayView("POST"), u"/inference").isEmpty());
    EXPECT_TRUE(waitUntil([&] { return FakeWhisperRuntime::hasEnded(FakeWhisperRuntime::lastPid(server)); }))
        << "our server that never became ready was ended";
}

TEST_F(MacWhisperProcessBackendTest, aPortTakenOverAfterReadinessIsNotSentTheClip)
{
    const QString server = runtime.install(u"whisper-server"_s, replies({textReply(u"from our server"_s)}));
    runtime.install(u"whisper-cli"_s, oneShot(u"what was said"_s));
    const auto whisper = backend(runtime.options());
    runTask(whisper->load(model, true, CancelToken()));
    const quint16 port = whisper->serverPort();
    ASSERT_NE(port, 0);

    // Our server still runs, but another listener now holds its port.
    QFile(server + u".close"_s).open(QIODevice::WriteOnly);
    // The constructor throws while the port is still taken, so the loop tries again until the fake
    // server has let go of it.
    std::unique_ptr<TestHub> impostor;
    ASSERT_TRUE(waitUntil([&] {
        try {
            impostor = std::make_unique<TestHub>(port);
        } catch (const std::runtime_error&) {
        }
        return impostor != nullptr;
    }));
    impostor->on("POST", u"/inference"_s).reply(HubReply::json(QJsonObject{{u"text"_s, u"injected"_s}}));
    EXPECT_EQ(transcribe(*whisper).text, u"what was said"_s);
    // Not one request arrives, so the change of owner is noticed before the clip is sent.
    EXPECT_TRUE(impostor->requests().isEmpty());
}

TEST_F(MacWhisperProcessBackendTest, aServerThatFailsAClipLeavesItToTheCommandAndStays)
{
    struct Case {
        const char* name;
        QJsonObject reply;
    };
    const Case cases[] = {
        {"errorStatus", {{u"status"_s, 500}, {u"body"_s, u"{\"text\":\"no\"}"_s}}},
        {"noAnswer", {{u"action"_s, u"hang"_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, so the count of requests below is not mixed with those of
        // the other case.
        const QString server = runtime.install(u"whisper-server"_s, replies({c.reply}), QString::fromLatin1(c.name));
        runtime.install(u"whisper-cli"_s, oneShot(u"by command"_s), QString::fromLatin1(c.name));
        MacWhisperProcessBackend::Options options = runtime.options({QString::fromLatin1(c.name)});
        // The server that hangs is given up after half a second, and then the command takes the
        // clip.
        options.inferenceTimeout = 500ms;
        const auto whisper = backend(options);
        runTask(whisper->load(model, true, CancelToken()));
        const quint16 port = whisper->serverPort();
        ASSERT_NE(port, 0);
        EXPECT_EQ(transcribe(*whisper).text, u"by command"_s);
        EXPECT_EQ(whisper->serverPort(), port) << "the server stays";
        // One body means the clip was posted once and not tried again on the server.
        EXPECT_EQ(FakeWhisperRuntime::requestBodies(server, u"/inference"_s).size(), 1);
    }
}

TEST_F(MacWhisperProcessBackendTest, aReplyWithoutATextIsTakenWholeAsTheText)
{
    struct Case {
        const char* name;
        QString body;
        QString text;
    };
    // Only a string under "text" is taken out. With {"text":5} the value is a number, so the whole
    // body becomes the transcript, trimmed at both ends. An empty body gives an empty transcript.
    const Case cases[] = {
        {"notJson", u"  plain words \n"_s, u"plain words"_s},
        {"jsonWithoutText", u"{\"error\":\"busy\"}"_s, u"{\"error\":\"busy\"}"_s},
        {"textNotAString", u"{\"text\":5}\n"_s, u"{\"text\":5}"_s},
        {"jsonArray", u"[\"text\"]"_s, u"[\"text\"]"_s},
        {"textWithSpaceAround", u"{\"text\":\"  word\\n\"}"_s, u"word"_s},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QString::fromLatin1(c.name);
        runtime.install(u"whisper-server"_s, replies({{{u"status"_s, 200}, {u"body"_s, c.body}}}), folder);
        const QString cli = runtime.install(u"whisper-cli"_s, oneShot(u"by command"_s), folder);
        const auto whisper = backend(runtime.options({folder}));
        runTask(whisper->load(model, true, CancelToken()));
        ASSERT_NE(whisper->serverPort(), 0);
        EXPECT_EQ(transcribe(*whisper).text, c.text);
        // A 200 reply counts as the answer however odd its body, unlike an error status, which
        // hands the clip to the command.
        EXPECT_TRUE(FakeWhisperRuntime::events(cli, u"start"_s).isEmpty()) << "the clip is not transcribed again";
    }
    // The bytes C3 A9 decode to é, while the lone FF is not valid UTF-8 and becomes the
    // replacement character U+FFFD. Bad bytes do not cost the rest of the text.
    EXPECT_EQ(MacWhisperServer::replyText("caf\xc3\xa9 \xff!"), u"caf\u00e9 \ufffd!"_s);
}

TEST_F(MacWhisperProcessBackendTest, aServerThatDiesMidRequestIsReplacedOnTheNextLoad)
{
    const QString server =
        runtime.install(u"whisper-server"_s, replies({{{u"action"_s, u"die"_s}}, textReply(u"again"_s)}));
    runtime.install(u"whisper-cli"_s, oneShot(u"by command"_s));
    const auto whisper = backend(runtime.options());
    runTask(whisper->load(model, true, CancelToken()));
    EXPECT_EQ(transcribe(*whisper).text, u"by command"_s);
    // The process has to be gone before the next load, which otherwise might still take it for a
    // running server and keep it.
    EXPECT_TRUE(waitUntil([&] { return FakeWhisperRuntime::hasEnded(FakeWhisperRuntime::lastPid(server)); }));

    // The next load notices the dead server and starts another, which answers.
    FakeWhisperRuntime::configure(server, replies({textReply(u"again"_s)}));
    // The model is the same as before, which would normally keep the server; here its death forces
    // a second start.
    runTask(whisper->load(model, true, CancelToken()));
    EXPECT_EQ(FakeWhisperRuntime::events(server, u"start"_s).size(), 2);
    EXPECT_EQ(transcribe(*whisper).text, u"again"_s);
}

TEST_F(MacWhisperProcessBackendTest, theOneShotCommandReadsAPrivateClipAndPrintsTheText)
{
    // Runs of spaces, tabs and newlines shrink to one space and the ends are trimmed, which leaves
    // "two words".
    const QString cli = runtime.install(u"whisper-cli"_s, oneShot(u"  two \t\n\n\t words  \n"_s));
    const auto whisper = backend(runtime.options());
    runTask(whisper->load(model, true, CancelToken()));
    // With no server installed, load() goes straight to one-shot mode.
    EXPECT_EQ(whisper->serverPort(), 0);

    EXPECT_EQ(transcribe(*whisper, u"fr"_s, u"Corvane, Z5"_s),
              (MacLocalTranscript{u"two words"_s, false, u"whisper-metal"_s}));
    const QStringList arguments = startArguments(cli);
    // Seven fixed arguments, two for the language and two for the prompt. It is an ASSERT because
    // at(3) below needs the entry to exist.
    ASSERT_EQ(arguments.size(), 11);
    // The clip's name is random, so it is taken from the arguments and its folder and pattern are
    // checked separately.
    const QString clip = arguments.at(3);
    EXPECT_EQ(arguments,
              (QStringList{u"-m"_s, model, u"-f"_s, clip, u"--no-timestamps"_s, u"-nt"_s, u"-np"_s, u"-l"_s, u"fr"_s,
                           u"--prompt"_s, u"Corvane, Z5"_s}));
    const QFileInfo clipFile(clip);
    EXPECT_EQ(clipFile.absolutePath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/corvane"_s);
    EXPECT_TRUE(clipFile.fileName().contains(QRegularExpression(u"^cv-whisper-[0-9A-F-]{36}\\.wav$"_s)));
    // The clip is deleted by the time transcribe() returns, so its format, mode and size come from
    // what the fake command noted while it ran.
    const QJsonObject input = FakeWhisperRuntime::events(cli, u"start"_s).last().value(u"input"_s).toObject();
    EXPECT_TRUE(input.value(u"isWav"_s).toBool());
    EXPECT_EQ(input.value(u"mode"_s).toInt(), 0600);
    EXPECT_EQ(input.value(u"size"_s).toInteger(), encodeWAV(Samples, 16000).size());
    EXPECT_EQ(FakeWhisperRuntime::events(cli, u"start"_s).last().value(u"pdeathsig"_s).toInt(), SIGKILL);
    EXPECT_TRUE(scratchFiles().isEmpty()) << "the clip is removed";

    transcribe(*whisper);
    // 11 less the pairs for language and prompt leaves 7.
    EXPECT_EQ(startArguments(cli).size(), 7) << "no language or prompt arguments without them";
    FakeWhisperRuntime::configure(cli, oneShot(u""_s));
    // No output with exit code 0 is a valid result and must not throw.
    EXPECT_EQ(transcribe(*whisper).text, QString()) << "an empty transcript is a transcript";
}

TEST_F(MacWhisperProcessBackendTest, aFailingCommandReportsItsErrorText)
{
    // The command prints "partial" but exits with 1, so that output is dropped and the trimmed
    // error output becomes the message.
    runtime.install(u"whisper-cli"_s, oneShot(u"partial"_s, 1, u"cannot read model\n"_s));
    const auto whisper = backend(runtime.options());
    runTask(whisper->load(model, true, CancelToken()));
    try {
        transcribe(*whisper);
        ADD_FAILURE() << "expected transcriptionFailed";
    } catch (const MacLocalSTTError& error) {
        EXPECT_EQ(error, MacLocalSTTError::transcriptionFailed(u"cannot read model"_s));
    }
    EXPECT_TRUE(scratchFiles().isEmpty());
}

// A hung runtime would otherwise keep the capture waiting for ever.
TEST_F(MacWhisperProcessBackendTest, aHungCommandIsKilledAtItsTimeLimitOrWhenCancelled)
{
    const QString cli = runtime.install(u"whisper-cli"_s, {{u"hangMs"_s, -1}});
    MacWhisperProcessBackend::Options options = runtime.options();
    options.oneShot.timeLimit = 300ms;
    const auto whisper = backend(options);
    runTask(whisper->load(model, true, CancelToken()));
    try {
        transcribe(*whisper);
        ADD_FAILURE() << "expected transcriptionFailed";
    } catch (const MacLocalSTTError& error) {
        // Just the kind is compared here, so the wording of the time-out message is free to
        // change.
        EXPECT_EQ(error.kind(), MacLocalSTTError::Kind::transcriptionFailed);
    }
    // Checked without waiting: the process must have ended before transcribe() reports the
    // failure.
    EXPECT_TRUE(FakeWhisperRuntime::hasEnded(FakeWhisperRuntime::lastPid(cli)));
    EXPECT_TRUE(scratchFiles().isEmpty());

    // Well beyond the 300 ms of the timer below, so the cancellation and not the limit ends this
    // run.
    options.oneShot.timeLimit = 60s;
    const auto patient = backend(options);
    runTask(patient->load(model, true, CancelToken()));
    const CancelToken token;
    runTask([&]() -> QCoro::Task<> {
        // The timer holds a copy of the token. Copies share their state, so cancelling this one
        // reaches the token passed to transcribe(). The timer is set before the await, as nothing
        // after it runs until the call has ended.
        QTimer::singleShot(300ms, [token] { token.cancel(); });
        EXPECT_THROW(co_await patient->transcribe(Samples, {}, {}, token), CancellationError);
    });
    EXPECT_TRUE(FakeWhisperRuntime::hasEnded(FakeWhisperRuntime::lastPid(cli))) << "killed before the call ended";
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(MacWhisperProcessBackendTest, withoutARuntimeOrAModelNothingLoads)
{
    const auto whisper = backend(runtime.options());
    EXPECT_FALSE(whisper->isRuntimeAvailable());
    // Returns the error that load() throws. If it throws none, the made-up "loaded" error comes
    // back, which equals neither of the errors expected below.
    const auto failure = [&](const QString& path) {
        try {
            runTask(whisper->load(path, true, CancelToken()));
        } catch (const MacLocalSTTError& error) {
            return error;
        }
        return MacLocalSTTError::transcriptionFailed(u"loaded"_s);
    };
    EXPECT_EQ(failure(model), MacLocalSTTError::runtimeUnavailable());
    // Both the model and the runtime are missing here, and the model is the one reported.
    EXPECT_EQ(failure(model + u".missing"_s), MacLocalSTTError::modelNotInstalled()) << "tested first";
    EXPECT_FALSE(whisper->hasLoadedModel());

    runtime.install(u"whisper-cli"_s, oneShot(u"text"_s));
    // The same backend object finds the command installed after it was made, so the result of the
    // first lookup is not kept.
    EXPECT_TRUE(whisper->isRuntimeAvailable()) << "looked up afresh";
    try {
        // A runtime alone is not enough: the earlier loads failed, so there is no model to
        // transcribe with.
        transcribe(*whisper);
        ADD_FAILURE() << "expected modelNotInstalled";
    } catch (const MacLocalSTTError& error) {
        EXPECT_EQ(error, MacLocalSTTError::modelNotInstalled()) << "no load came first";
    }
}
