// The built program on a private PulseAudio: its rebuilds, its end when the server freezes, and
// the sweep of what a killed run left.

#include "PulseEngine.h"
#include "ReadObject.h"
#include "TapSoundSupport.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const std::string Tap = CORVANE_TAP_PATH;
// An upper limit for the waits, not a delay: waitUntil returns as soon as its condition holds.
constexpr double Patience = 30;  // seconds
// The sink the tone plays on whenever no tap has taken it.
const std::string Output = "corvane_test_sink";

// A folder with bgfx on, and the program running in it until the test ends.
struct TapRun {
    // Keeps a reference to the server, so the server has to be declared before the TapRun and
    // outlive it.
    explicit TapRun(PrivateSoundServer& server)
        : server(server)
    {
        writeFile(dir.file("config.local.json"), R"({"bgfx": true})");
    }

    // Can be called again after the earlier program has ended; emplace then replaces the old
    // Child.
    void start() { run.emplace(Tap, std::vector<std::string>{"corvane-tap", "run"}, environment()); }
    Finished command(const std::string& word) const { return runProgram(Tap, {word}, environment(), Patience); }
    std::map<std::string, std::string> environment() const { return {{"CORVANE_DIR", dir.path()}}; }
    std::string log() const { return readFile(dir.file("corvane-tap.log")); }
    bool logged(const std::string& part) const { return log().find(part) != std::string::npos; }
    bool live() const
    {
        // A heartbeat that is missing or unreadable counts as not live, so this can be polled from
        // the moment the program starts.
        const std::optional<QJsonObject> heart = readObject(dir.file("tap-heartbeat"));
        return heart && heart->value(u"live"_s) == QJsonValue(true);
    }
    bool takes(pid_t pid) const
    {
        // True when the process's stream plays into the tap's own sink. A process without a stream
        // makes both this and leaves false, so one is not simply the opposite of the other.
        const std::optional<Stream> stream = streamOf(server, pid);
        return stream && stream->sink == sinkIndex(server, PulseEngine::SinkName);
    }
    bool leaves(pid_t pid, const std::string& sink) const
    {
        const std::optional<Stream> stream = streamOf(server, pid);
        return stream && stream->sink == sinkIndex(server, sink);
    }

    PrivateSoundServer& server;
    TempDir dir;
    // Declared after dir and so destroyed before it: the Child goes first, then the folder it was
    // using.
    std::optional<::Child> run;
};

TEST(TapRunSound, anotherDefaultOrALostOutputRebuildsTheEngineThere)
{
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    // The extra output becomes the default before the program starts, so the first build lands on
    // it and its later removal takes away the output in use.
    ASSERT_TRUE(server.addOutput(u"tap_desk"_s, u"Desk"_s));
    ASSERT_TRUE(server.setDefaultOutput(u"tap_desk"_s));
    TapRun tap(server);
    tap.start();
    ASSERT_TRUE(waitUntil([&] { return tap.logged("-> \"Desk\" @ 44100 Hz"); }, Patience)) << tap.log();

    ASSERT_TRUE(server.setDefaultOutput(QString::fromLatin1(PrivateSoundServer::SecondOutput)));
    EXPECT_TRUE(waitUntil([&] { return tap.logged("-> \"Second Output\" @ 48000 Hz"); }, Patience)) << tap.log();
    // Needs no wait: the teardown is logged before the build that has just been seen.
    EXPECT_TRUE(tap.logged("down (output changed to \"Second Output\"): null sink removed"));

    ASSERT_TRUE(server.setDefaultOutput(u"tap_desk"_s));
    // Waits for the teardown first. The heartbeat of the previous engine may still say live, so
    // asking for live alone could succeed before the rebuild has begun.
    ASSERT_TRUE(waitUntil([&] { return tap.logged("(output changed to \"Desk\")"); }, Patience));
    ASSERT_TRUE(waitUntil([&] { return tap.live(); }, Patience));
    const auto builds = [&] {
        const std::string log = tap.log();
        std::size_t count = 0;
        for (std::size_t at = log.find("live: null sink"); at != std::string::npos; at = log.find("live: null sink", at + 1))
            ++count;
        return count;
    };
    // Earlier builds have left the same text in the log, and which output the server picks next is
    // not fixed, so a rise in the count is the sign of a new build.
    const std::size_t before = builds();
    ASSERT_TRUE(server.removeOutput(u"tap_desk"_s));
    EXPECT_TRUE(waitUntil([&] { return builds() > before && tap.live(); }, Patience))
        << "built again on what the server chose: " << tap.log();
    EXPECT_FALSE(tap.logged("error:")) << tap.log();
}

TEST(TapRunSound, aFrozenServerGetsARestartTwoRebuildsAndAnErrorExitThenASweep)
{
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    const std::unique_ptr<QProcess> tone = server.playTone(440);
    TapRun tap(server);
    tap.start();
    // The freeze must hit an engine that is already passing sound and holding the tone, or the
    // strikes would describe a failed start instead.
    ASSERT_TRUE(waitUntil([&] { return tap.logged("first audio callback"); }, Patience)) << tap.log();
    ASSERT_TRUE(waitUntil([&] { return tap.takes(pid_t(tone->processId())); }, Patience));

    ASSERT_TRUE(server.freeze());
    // This runs in real time: four strikes 3 s apart need at least about 12 s, and the rest is
    // room for slow teardowns and builds.
    const int status = tap.run->wait(90);
    // Thawed before the checks, since status and the stream queries further down need a server
    // that answers.
    server.thaw();
    EXPECT_EQ(status, 1);
    const std::string log = tap.log();
    const std::size_t restart = log.find("(strike 1); restarted the capture");
    // Each search starts where the previous one matched, which proves the order as well as the
    // presence. A miss carries through, as a search from npos finds nothing, so checking the
    // fourth strike covers the second and third.
    const std::size_t second = log.find("(strike 2); rebuilding", restart);
    const std::size_t third = log.find("(strike 3); rebuilding", second);
    const std::size_t fourth = log.find("(strike 4); rebuilding", third);
    EXPECT_NE(restart, std::string::npos) << log;
    EXPECT_NE(fourth, std::string::npos) << log;
    EXPECT_NE(log.find("run: exiting with error", fourth), std::string::npos) << log;

    // What the server does once it runs again leaves the tone on its output after a sweep.
    EXPECT_EQ(tap.command("status").exitCode, 1);
    EXPECT_TRUE(waitUntil([&] { return tap.leaves(pid_t(tone->processId()), Output); }, Patience));
    EXPECT_FALSE(hasSinkModule(server, PulseEngine::SinkName));
}

TEST(TapRunSound, aKilledTapIsSweptByStatusAndByTheNextRunButALiveOneIsLeftAlone)
{
    PrivateSoundServer server;
    ASSERT_TRUE(server.isRunning());
    const std::unique_ptr<QProcess> tone = server.playTone(440);
    const pid_t tonePid = pid_t(tone->processId());
    TapRun tap(server);
    const auto startAndTake = [&] {
        tap.start();
        return waitUntil([&] { return tap.takes(tonePid); }, Patience);
    };

    ASSERT_TRUE(startAndTake()) << tap.log();
    // Its heartbeat says "live" within half a second of the build.
    EXPECT_TRUE(waitUntil([&] { return tap.command("status").exitCode == 0; }, Patience)) << "a live tap";
    // The status command has just run against the live tap, so this shows that it did not sweep a
    // sink still in use.
    EXPECT_TRUE(tap.takes(tonePid)) << "its sink is left alone";

    ::kill(tap.run->pid(), SIGKILL);
    // SIGKILL cannot be caught, so no teardown runs. Waiting also reaps the child; until then its
    // pid would still exist as a zombie.
    tap.run->wait(Patience);
    EXPECT_TRUE(tap.takes(tonePid)) << "a killed tap leaves its sink";
    tap.command("status");
    // Checked without waiting: the sweep has to be finished when the status command returns.
    EXPECT_TRUE(tap.leaves(tonePid, Output));
    EXPECT_FALSE(hasSinkModule(server, PulseEngine::SinkName));

    ASSERT_TRUE(startAndTake()) << tap.log();
    // Saved now, because the next start replaces tap.run and its pid with it.
    const pid_t killed = tap.run->pid();
    ::kill(killed, SIGKILL);
    tap.run->wait(Patience);
    ASSERT_TRUE(startAndTake()) << "the next run sweeps the old sink and builds its own";
    EXPECT_NE(tap.run->pid(), killed);

    EXPECT_EQ(tap.command("off").exitCode, 0);
    // The exit code 0 marks an orderly stop. The sink must be gone by the time the program has
    // ended, so the checks below do not wait either.
    EXPECT_EQ(tap.run->wait(Patience), 0);
    EXPECT_TRUE(tap.leaves(tonePid, Output));
    EXPECT_FALSE(hasSinkModule(server, PulseEngine::SinkName));
}

}  // namespace
