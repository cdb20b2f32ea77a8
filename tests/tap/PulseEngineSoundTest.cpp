// The engine in this process on a private PulseAudio: which streams it takes, what it gives back,
// and what the default output then plays.

#include "Config.h"
#include "ControlProgress.h"
#include "DSP.h"
#include "PreviewClip.h"
#include "PulseConnection.h"
#include "PulseEngine.h"
#include "TapSoundSupport.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace Qt::StringLiterals;

namespace {

constexpr double Patience = 30;  // seconds; sound servers on a busy machine take their time
const std::string Output = "corvane_test_sink";

// Members are built from top to bottom and destroyed in reverse. The engine comes last because it
// is given the shared state, the slot and the connection, and its callback appends to the log; all
// of these, and the server, must still exist while it is destroyed.
struct EngineOnServer {
    PrivateSoundServer server;
    PulseConnection pulse;
    ControlProgress progress;
    Shared sh{progress};
    PreviewSlot slot;
    std::vector<std::string> log;
    PulseEngine engine{sh, slot, pulse, [this](const std::string& line) { log.push_back(line); }};

    // Gives -1 while the process has no stream on the server, which the waits below use to tell
    // whether a player has started.
    int sinkOf(pid_t pid) const
    {
        const std::optional<Stream> stream = streamOf(server, pid);
        return stream ? stream->sink : -1;
    }
    bool playsOn(pid_t pid, const std::string& sink) const
    {
        const int index = sinkIndex(server, sink);
        // The index is checked first because a missing sink and a missing stream both give -1,
        // which would otherwise compare as equal.
        return index >= 0 && sinkOf(pid) == index;
    }
};

TEST(PulseEngineSound, takesTheDefaultOutputsStreamsButNotTheSpeakersAndGivesThemBack)
{
    EngineOnServer on;
    ASSERT_TRUE(on.server.isRunning());
    const TempDir dir;
    const std::unique_ptr<QProcess> tone = on.server.playTone(440);
    const std::unique_ptr<QProcess> elsewhere = on.server.playTone(330, QString::fromLatin1(PrivateSoundServer::SecondOutput));
    const FakeSpeaker speaker(dir);
    const pid_t tonePid = pid_t(tone->processId());
    const pid_t otherPid = pid_t(elsewhere->processId());
    // All three streams must exist before the engine is built, so that the checks after it show
    // how it treats streams it finds already playing.
    ASSERT_TRUE(waitUntil([&] { return on.sinkOf(tonePid) >= 0 && on.sinkOf(otherPid) >= 0 && on.sinkOf(speaker.pid()) >= 0; },
                          Patience));

    // The list holds the processes whose streams are to be spared: this one, which plays the
    // engine's own output, and the speaker.
    on.engine.build({std::uint32_t(::getpid()), std::uint32_t(speaker.pid())}, 0.78);
    EXPECT_TRUE(on.engine.running());
    EXPECT_EQ(on.engine.outName, "Null Output");
    EXPECT_EQ(on.engine.sr, 24000);
    // The move shows up on the server some time after build returns, so it is waited for. Once it
    // has happened, the streams that had to stay can be checked without waiting.
    EXPECT_TRUE(waitUntil([&] { return on.playsOn(tonePid, PulseEngine::SinkName); }, Patience));
    EXPECT_TRUE(on.playsOn(speaker.pid(), Output)) << "the voice is never taken";
    EXPECT_TRUE(on.playsOn(otherPid, PrivateSoundServer::SecondOutput)) << "a stream sent elsewhere stays";
    EXPECT_TRUE(on.playsOn(::getpid(), Output)) << "the engine plays on the output it took from";
    // More than ten calls show that sound keeps flowing through the engine, not just that a stream
    // was opened.
    EXPECT_TRUE(waitUntil([&] { return on.engine.ioRunning() && on.sh.calls.load() > 10; }, Patience));

    // A stream that starts later is taken too; a spared one a remembered route put in the null
    // sink goes back.
    const std::unique_ptr<QProcess> later = on.server.playTone(550);
    const pid_t laterPid = pid_t(later->processId());
    EXPECT_TRUE(waitUntil([&] { return on.playsOn(laterPid, PulseEngine::SinkName); }, Patience));
    // Plays the part of a remembered route by moving the speaker's stream into the null sink by
    // hand; the engine has to notice and undo it.
    const Finished moved = runProgram("/usr/bin/pactl", {"move-sink-input", std::to_string(streamOf(on.server, speaker.pid())->index),
                                                         PulseEngine::SinkName});
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_TRUE(waitUntil([&] { return on.playsOn(speaker.pid(), Output); }, Patience));

    on.engine.teardown("test over");
    EXPECT_FALSE(on.engine.running());
    // No waiting here: by the time teardown returns, the streams must be back and both the sink
    // and its module gone.
    EXPECT_TRUE(on.playsOn(tonePid, Output));
    EXPECT_TRUE(on.playsOn(laterPid, Output));
    EXPECT_TRUE(on.playsOn(otherPid, PrivateSoundServer::SecondOutput));
    EXPECT_EQ(sinkIndex(on.server, PulseEngine::SinkName), -1);
    EXPECT_FALSE(hasSinkModule(on.server, PulseEngine::SinkName));
    ASSERT_FALSE(on.log.empty());
    // The two tones and the server's own silent keep-alive stream.
    EXPECT_EQ(on.log.back(), "down (test over): null sink removed, 3 stream(s) back on \"Null Output\"");

    // A second teardown must be harmless. The first 17 characters are exactly "down (test over):",
    // so the last line is still the one from the first call.
    on.engine.teardown("again");
    EXPECT_EQ(on.log.back().substr(0, 17), "down (test over):") << "only a live engine's teardown logs";
}

// The id of this process's thread of that name, or 0.
pid_t threadNamed(const std::string& name)
{
    // The kernel lists a directory for each thread of the process, named after the thread's id,
    // with the thread's name in the file comm.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name)
            return pid_t(std::stoi(task.path().filename().string()));
    }
    return 0;
}

TEST(PulseEngineSound, theSoundThreadRunsRealTimeWhereTheLimitsAllow)
{
    EngineOnServer on;
    ASSERT_TRUE(on.server.isRunning());
    on.engine.build({std::uint32_t(::getpid())}, 0.78);
    // Waiting for a few calls makes sure that the sound thread exists and is at work before its
    // scheduling is read.
    ASSERT_TRUE(waitUntil([&] { return on.sh.calls.load() > 10; }, Patience));
    const pid_t thread = threadNamed("tap.sound");
    // This has to stop the test: the scheduler calls below take 0 to mean the calling thread, so
    // they would describe the wrong one.
    ASSERT_NE(thread, 0);
    rlimit realTime{};
    rlimit nice{};
    ::getrlimit(RLIMIT_RTPRIO, &realTime);
    ::getrlimit(RLIMIT_NICE, &nice);
    // The kernel reports the reset-on-fork flag within the policy value, so it is masked out
    // before comparing.
    const int policy = ::sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK;
    // On Linux niceness belongs to the thread, so a thread id is a valid argument here.
    const int niceness = ::getpriority(PRIO_PROCESS, id_t(thread));
    if (::geteuid() == 0 || realTime.rlim_cur >= 5) {
        // Root is not bound by the limit; another user needs a real-time limit of at least 5.
        EXPECT_EQ(policy, SCHED_RR);
    } else if (nice.rlim_cur >= 31) {
        EXPECT_EQ(policy, SCHED_OTHER);
        // The nice limit counts down from 20: a limit of 31 permits 20 - 31 = -11, which is the
        // value expected here.
        EXPECT_EQ(niceness, -11);
    } else {
        EXPECT_EQ(policy, SCHED_OTHER);
        EXPECT_GE(niceness, 0);
    }
    EXPECT_EQ(::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_OTHER) << "only the sound thread";
}

TEST(PulseEngineSound, theOutputPlaysTheBackgroundLoweredWhileTheLeaseRuns)
{
    EngineOnServer on;
    ASSERT_TRUE(on.server.isRunning());
    // An empty configuration gives the defaults, on which the factors expected below depend.
    apply(parseConfig({}), on.sh);
    const std::unique_ptr<QProcess> tone = on.server.playTone(200);
    ASSERT_TRUE(waitUntil([&] { return on.sinkOf(pid_t(tone->processId())) >= 0; }, Patience));
    on.engine.build({std::uint32_t(::getpid())}, 0.78);
    ASSERT_TRUE(waitUntil([&] { return on.playsOn(pid_t(tone->processId()), PulseEngine::SinkName); }, Patience));
    ASSERT_TRUE(waitUntil([&] { return on.sh.calls.load() > 50; }, Patience));

    const auto level = [&](bool closed) {
        // For 1.5 s the state is renewed every 50 ms, so the lease does not run out and the gain
        // has settled before anything is recorded.
        const std::uint64_t end = nowNanos() + 1'500'000'000;
        while (nowNanos() < end) {
            on.progress.complete(monotonicNow(), closed);
            ::usleep(50'000);
        }
        EXPECT_TRUE(on.server.startRecording());
        // Renewed once more just before the second of recording, during which nothing else renews
        // it.
        on.progress.complete(monotonicNow(), closed);
        // 10 ms windows of the 24 kHz recording.
        return steadyLevel(on.server.recorded(std::chrono::milliseconds(1000)), 240);
    };
    const double open = level(false);
    // Half scale, through a unity chain: the sine's own level.
    EXPECT_NEAR(open, 16384 / std::sqrt(2.0), 2000);
    // Closed: the duck and the closed gain of the defaults, 0.35 x 0.794; the 600 Hz corner lifts
    // a 200 Hz tone by 4 % (two stages of Q 0.8).
    const double closed = level(true);
    // The product is about 0.289. Dividing by the open level cancels a deviation that both
    // recordings share.
    EXPECT_NEAR(closed / open, 0.35 * 0.794 * 1.04, 0.04) << closed << " of " << open;
    EXPECT_NEAR(level(false) / open, 1.0, 0.1) << "eased back open";
}

}  // namespace
