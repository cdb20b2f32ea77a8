/*
 * Starts the built program as a child process in real time and judges it by its exit codes, its
 * output, and the heartbeat and log it leaves. CORVANE_DIR gives each test a folder of its own,
 * and the commands off and status run as second processes on that same folder. A test waits for
 * the first heartbeat before it acts on a running program, since only then is the loop known to be
 * up.
 */
#include "ReadObject.h"
#include "TapTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const std::string Tap = CORVANE_TAP_PATH;

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    // Moves on by one character after a match, so overlapping matches count separately.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

TEST(TapRun, aStopMarkerAtStartEndsAtOnceWritingNothing)
{
    const TempDir dir;
    writeFile(dir.file("tap-stop"), "");
    EXPECT_EQ(runProgram(Tap, {"run"}, {{"CORVANE_DIR", dir.path()}}).exitCode, 0);
    // access returns 0 for a file that exists, so any other result means that neither heartbeat
    // nor log was made.
    EXPECT_NE(::access(dir.file("tap-heartbeat").c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.file("corvane-tap.log").c_str(), F_OK), 0);
}

TEST(TapRun, runsUntilOffAndLogsALinkedConfigurationOnce)
{
    const TempDir dir;
    writeFile(dir.file("real.json"), R"({"bgfx": true})");
    makeLink(dir.file("real.json"), dir.file("config.json"));
    ::Child run(Tap, {"corvane-tap", "run"}, {{"CORVANE_DIR", dir.path()}});
    // Reads the file afresh on each call and is empty when there is nothing to parse, so the later
    // wait tests it before using its value.
    const auto heart = [&] { return readObject(dir.file("tap-heartbeat")); };
    ASSERT_TRUE(waitUntil([&] { return heart().has_value(); }));
    EXPECT_EQ(heart()->value(u"pid"_s).toInt(), run.pid());
    EXPECT_EQ(heart()->value(u"bgfx"_s), QJsonValue(false));  // the link is not followed
    EXPECT_EQ(heart()->size(), 15);

    // Several rereads later the link has been named once.
    const double firstTs = heart()->value(u"ts"_s).toDouble();
    // A heartbeat more than 0.9 s newer than the first proves that the loop has kept running, so a
    // warning repeated at each reread would show in the count.
    ASSERT_TRUE(waitUntil([&] { return heart() && heart()->value(u"ts"_s).toDouble() > firstTs + 0.9; }));
    const std::string log = readFile(dir.file("corvane-tap.log"));
    EXPECT_EQ(count(log, "config: config.json is a symbolic link; ignored"), 1u) << log;
    const std::string pid = std::to_string(run.pid());
    EXPECT_EQ(count(log, "run: pid=" + pid + " process object " + pid + "; config bgfx=false "), 1u)
        << log;

    const Finished off = runProgram(Tap, {"off"}, {{"CORVANE_DIR", dir.path()}});
    EXPECT_EQ(off.exitCode, 0);
    EXPECT_EQ(run.wait(20), 0);
    // After an orderly stop the heartbeat file remains, cut from 15 fields to 4 and with ts at 0.
    EXPECT_EQ(heart()->value(u"ts"_s), QJsonValue(0));
    EXPECT_EQ(heart()->size(), 4);
    EXPECT_EQ(count(readFile(dir.file("corvane-tap.log")), "run: stopped (off)"), 1u);
}

// With no sound server to connect to, the loop idles with the permission unknown.
TEST(TapRun, withoutASoundServerItIdlesUntilATerminationSignal)
{
    const TempDir dir;
    writeFile(dir.file("config.local.json"), R"({"bgfx": true})");
    ::Child run(Tap, {"corvane-tap", "run"}, {{"CORVANE_DIR", dir.path()}});
    ASSERT_TRUE(waitUntil([&] { return readObject(dir.file("tap-heartbeat")).has_value(); }));
    const Finished status = runProgram(Tap, {"status"}, {{"CORVANE_DIR", dir.path()}});
    // The exit code is 1 although the program is running, because it is idle and not live.
    EXPECT_EQ(status.exitCode, 1);
    // The first 61 characters end right after "pid=", just before the part that differs from run
    // to run.
    EXPECT_EQ(status.out.substr(0, 61), "corvane-tap: running, idle (bgfx=1, permission unknown)  pid=")
        << status.out;
    ::kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.wait(20), 0);
    EXPECT_EQ(count(readFile(dir.file("corvane-tap.log")), "run: stopped (signal)"), 1u);
    const Finished after = runProgram(Tap, {"status"}, {{"CORVANE_DIR", dir.path()}});
    // The heartbeat file alone must not make status report a running program once the process has
    // ended.
    EXPECT_EQ(after.out.substr(0, 25), "corvane-tap: not running\n");
}

}  // namespace
