#include "Config.h"
#include "ReadObject.h"
#include "TapPaths.h"
#include "TapStatus.h"
#include "TapTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Passed to status as the current time, so that a heartbeat's age is exact and the limits can be
// tested to a tenth of a second.
constexpr double Now = 1'800'000'000.0;
// This is the revision the test was built with. The heartbeats carry "abc123" instead, so a mix-up
// of the two would show in the expected text.
const std::string Build = std::string("build: ") + buildRevision() + "\n";
const std::string DefaultConfig =
    "cutoff=600Hz q=0.8 gain=-2.0dB attack=180ms release=900ms diffuse=0.0 room=0.78 duck=0.35 | "
    "sound(config): closed=600Hz level=0.278 voice=+0.0dB";

// A full heartbeat of a live tap. The extra text lands just before the closing brace, so it has to
// start with a comma. The device name holds quotes, which makes it test the escaping wherever it
// is printed.
std::string liveHeart(double ts, const char* extra = "")
{
    return "{\"pid\": 4242, \"ts\": " + std::to_string(ts)
        + ", \"live\": true, \"device\": \"Desk \\\"Speakers\\\"\", \"sample_rate\": 48000, \"speaking\": true, "
          "\"amount\": 0.456, \"excluded\": [4242, 77], \"speaker_pid\": 77, \"bgfx\": true, "
          "\"permission\": \"granted\", \"build_revision\": \"abc123\""
        + extra + "}";
}

// The text and exit code of `status` over one heartbeat, with every pid alive.
TEST(TapStatus, statusOverHeartbeatBytes)
{
    struct Case {
        const char* name;
        std::string heart;  // empty: no heartbeat
        const char* config;
        bool stopped;
        std::string expected;
        int exitCode;
    };
    // The cases keep pointers into this string, so it must live as long as they do.
    const std::string on = R"({"bgfx": true})";
    // The live line prints the device name escaped and rounds the amount 0.456 to 0.46; the output
    // line in the tail prints the name with its bare quotes.
    const std::string liveLine = "corvane-tap: live on \"Desk \\\"Speakers\\\"\" @ 48000 Hz  pid=4242 speaker_pid=77 "
                                 "excluded=4242,77  speaking=1 amount=0.46\n";
    const std::string tail = "config: bgfx=true " + DefaultConfig + "\noutput: Desk \"Speakers\"\n";
    // A heartbeat is fresh when less than 3 seconds old, or up to and including 3 seconds ahead of
    // the clock: 2.9 old passes and 3.0 does not, 3.0 ahead passes and 3.1 does not. The large
    // pids guard against narrowing to 32 bits, where 4294967295 becomes -1 and 4294967296 becomes
    // 0, which kill takes for every process and for the caller's own group. A saved stop outranks
    // a live heartbeat, and being off by choice exits with 0, while idle, stale and not running
    // exit with 1.
    const Case cases[] = {
        {"freshTwoPointNineSecondsOld", liveHeart(Now - 2.9), on.c_str(), false, liveLine + Build + tail, 0},
        {"staleAtThreeSeconds", liveHeart(Now - 3.0), on.c_str(), false,
         "corvane-tap: not responding (stale heartbeat)\n" + Build + tail, 1},
        {"freshTwoPointNineAhead", liveHeart(Now + 2.9), on.c_str(), false, liveLine + Build + tail, 0},
        {"freshThreeAhead", liveHeart(Now + 3.0), on.c_str(), false, liveLine + Build + tail, 0},
        {"staleThreePointOneAhead", liveHeart(Now + 3.1), on.c_str(), false,
         "corvane-tap: not responding (stale heartbeat)\n" + Build + tail, 1},
        {"finalHeartbeat", R"({"pid": 4242, "ts": 0, "live": false, "build_revision": "abc123"})", on.c_str(), false,
         "corvane-tap: not running\n" + Build + "config: bgfx=true " + DefaultConfig + "\noutput: unknown\n", 1},
        {"pidBeyondThirtyTwoBits", R"({"pid": 4294967296, "ts": 1800000000, "live": true})", on.c_str(), false,
         "corvane-tap: not running\n" + Build + "config: bgfx=true " + DefaultConfig + "\noutput: unknown\n", 1},
        {"pidThatWouldSignalEveryProcess", R"({"pid": 4294967295, "ts": 1800000000, "live": true})", on.c_str(), false,
         "corvane-tap: not running\n" + Build + "config: bgfx=true " + DefaultConfig + "\noutput: unknown\n", 1},
        {"pidZero", R"({"pid": 0, "ts": 1800000000, "live": true})", on.c_str(), false,
         "corvane-tap: not running\n" + Build + "config: bgfx=true " + DefaultConfig + "\noutput: unknown\n", 1},
        {"liveWithoutDevice", R"({"pid": 9, "ts": 1800000000, "live": true, "sample_rate": 44100})", on.c_str(), false,
         "corvane-tap: live on \"?\" @ 44100 Hz  pid=9 speaker_pid=? excluded=  speaking=? amount=0.00\n" + Build
             + "config: bgfx=true " + DefaultConfig + "\noutput: unknown\n",
         0},
        {"idle", R"({"pid": 9, "ts": 1800000000, "live": false, "bgfx": true, "excluded": [1, "x"]})", on.c_str(), false,
         "corvane-tap: running, idle (bgfx=1, permission unknown)  pid=9 speaker_pid=? excluded=  speaking=? "
         "amount=0.00\n"
             + Build + "config: bgfx=true " + DefaultConfig + "\noutput: unknown\n",
         1},
        {"offOverLive", liveHeart(Now - 1), on.c_str(), true,
         "corvane-tap: off since 2024-12-15T04:01:00Z. Run `corvane-tap on` to turn it back on.\n" + Build
             + "Saved off overrides configured bgfx=true.\nconfig: bgfx=false " + DefaultConfig
             + "\noutput: Desk \"Speakers\"\n",
         0},
        {"offByConfiguration", "", "{}", false,
         "corvane-tap: off (bgfx is disabled in config.local.json). Enable it before running `corvane-tap on`.\n"
             + Build + "config: bgfx=false " + DefaultConfig + "\noutput: unknown\n",
         0},
        {"offBothWays", "", "{}", true,
         "corvane-tap: off since 2024-12-15T04:01:00Z. Run `corvane-tap on` to turn it back on. Enable bgfx in "
         "config.local.json first.\n"
             + Build + "config: bgfx=false " + DefaultConfig + "\noutput: unknown\n",
         0},
        {"noHeartbeat", "", on.c_str(), false,
         "corvane-tap: not running\n" + Build + "config: bgfx=true " + DefaultConfig + "\noutput: unknown\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        writeFile(dir.file("config.json"), c.config);
        if (!c.heart.empty())
            writeFile(dir.file("tap-heartbeat"), c.heart);
        // The marker holds seconds since 1970; 1734235260.5 is the 2024-12-15T04:01:00Z of the
        // expected texts, with the fraction dropped.
        if (c.stopped)
            writeFile(dir.file("tap-stop"), "1734235260.5");
        std::vector<pid_t> signalled;
        std::string out;
        // The probe answers with an error number, so 0 means the process is there. It notes each
        // pid it was asked about for the check below.
        const int code = status(TapPaths::inFolder(dir.path()), false, out, Now, [&](pid_t pid) {
            signalled.push_back(pid);
            return 0;
        });
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(code, c.exitCode);
        // The exit code alone would not show that a pid of 0 or -1 had reached the probe.
        for (const pid_t pid : signalled)
            EXPECT_GT(pid, 0);
    }
}

TEST(TapStatus, anotherUsersProcessReadsAsStopped)
{
    const TempDir dir;
    writeFile(dir.file("config.json"), R"({"bgfx": true})");
    writeFile(dir.file("tap-heartbeat"), liveHeart(Now));
    // EPERM means that a process has this pid but belongs to another user, so it is not taken for
    // the tap that wrote the heartbeat, however fresh that is.
    const StatusReading reading = readStatus(dir.path(), Now, [](pid_t) { return EPERM; });
    EXPECT_EQ(reading.state, "stopped");
    EXPECT_EQ(reading.exitCode(), 1);
}

TEST(TapStatus, jsonFormHasSortedKeysAndTheRunningRevisionOnlyWhileRunning)
{
    const TempDir dir;
    writeFile(dir.file("config.json"), R"({"bgfx": true})");
    writeFile(dir.file("tap-heartbeat"), liveHeart(Now));
    std::string out;
    // The second argument selects the JSON form.
    EXPECT_EQ(status(TapPaths::inFolder(dir.path()), true, out, Now, [](pid_t) { return 0; }), 0);
    EXPECT_EQ(out, std::string(R"({"bgfx":true,"build_revision":")") + buildRevision()
                  + R"(","configured_bgfx":true,"detail":"live on \"Desk \\\"Speakers\\\"\" @ 48000 Hz",)"
                  + R"("permission":"granted","running_revision":"abc123","state":"live"})" + "\n");

    // The heartbeat stays live and fresh while the configuration turns the tap off. The state
    // follows the configuration, running_revision disappears and the permission falls back to
    // "unknown" although the heartbeat says "granted".
    writeFile(dir.file("config.json"), "{}");
    out.clear();
    EXPECT_EQ(status(TapPaths::inFolder(dir.path()), true, out, Now, [](pid_t) { return 0; }), 0);
    EXPECT_EQ(out, std::string(R"({"bgfx":false,"build_revision":")") + buildRevision()
                  + R"(","configured_bgfx":false,"detail":"off (bgfx is disabled in config.local.json). Enable it )"
                  + R"(before running `corvane-tap on`.","permission":"unknown","state":"off"})" + "\n");
}

TEST(TapStatus, soundBeatHoldsTheSetOverridesOnly)
{
    Config config;
    // A default configuration yields just these four keys; keys() returns them sorted, so the
    // order of the list matters.
    EXPECT_EQ(soundBeat(config).keys(),
              QStringList({u"background_gain"_s, u"closed_hz"_s, u"source"_s, u"voice_gain_db"_s}));
    config.sound = {50, 20, 100, "draft"};
    const QJsonObject beat = soundBeat(config);
    // With three numbers set the beat has three keys more than the four of the default.
    EXPECT_EQ(beat.size(), 7);
    EXPECT_EQ(beat.value(u"closed_hz"_s).toDouble(), 250);
    EXPECT_EQ(beat.value(u"voice_volume"_s).toInt(), 50);
    EXPECT_EQ(beat.value(u"source"_s).toString(), u"draft"_s);
}

TEST(TapStatus, writeHeartReplacesTheFileWholeThroughAPrivateTemporary)
{
    const TempDir dir;
    const std::string heart = dir.file("tap-heartbeat");
    // The keys are given out of order here, in the nested object too, and must come out sorted, in
    // compact form and without a newline.
    writeHeart(heart, QJsonObject{{u"ts"_s, 0}, {u"pid"_s, 12}, {u"sound"_s, QJsonObject{{u"b"_s, 1}, {u"a"_s, 2}}}});
    EXPECT_EQ(readFile(heart), R"({"pid":12,"sound":{"a":2,"b":1},"ts":0})");
    struct stat info {};
    // lstat looks at the entry itself, so a link could not pass for the file.
    ASSERT_EQ(::lstat(heart.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link planted in the heartbeat's place is replaced, not written through.
    writeFile(dir.file("elsewhere"), "keep");
    ::unlink(heart.c_str());
    makeLink(dir.file("elsewhere"), heart);
    writeHeart(heart, QJsonObject{{u"pid"_s, 13}});
    EXPECT_EQ(readFile(dir.file("elsewhere")), "keep");
    EXPECT_EQ(readObject(heart)->value(u"pid"_s).toInt(), 13);

    // An unwritable folder leaves the old heartbeat and no temporary behind.
    ::chmod(dir.path().c_str(), 0500);
    // Root may write despite mode 0500, so the check runs only where the mode really stops the
    // user.
    if (::access(dir.path().c_str(), W_OK) != 0) {
        writeHeart(heart, QJsonObject{{u"pid"_s, 14}});
        EXPECT_EQ(readObject(heart)->value(u"pid"_s).toInt(), 13);
    }
    ::chmod(dir.path().c_str(), 0700);
    // The full listing is compared, so a leftover temporary would show under whatever name it had.
    // It is sorted because readdir promises no order.
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(dir.path().c_str())) {
        while (const dirent* entry = ::readdir(folder))
            names.emplace_back(entry->d_name);
        ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "elsewhere", "tap-heartbeat"}));
}

TEST(TapStatus, ageIsLargeForNothingAndSmallForAFreshFile)
{
    const TempDir dir;
    // A missing file counts as very old rather than as an error, so a caller can compare the age
    // with a limit directly.
    EXPECT_EQ(age(dir.file("tap-heartbeat")), 1e9);
    writeFile(dir.file("tap-heartbeat"), "{}");
    EXPECT_LT(age(dir.file("tap-heartbeat")), 60);
}

TEST(TapStatus, voiceElsewhereAsksTheFirstMatchingOutput)
{
    // Counts how often the devices are listed; with no device name configured the list must not be
    // asked for at all.
    int asked = 0;
    const AudioDeviceList devices = [&] {
        ++asked;
        // The names are matched as parts, whatever their case. "desk" fits devices 3 and 4 and the
        // first one wins, so the voice is elsewhere for 4 but not for 3. Device 2 has no name and
        // answers to "device 2". The microphone is no output, so its name matches nothing, and no
        // match means not elsewhere.
        return std::vector<AudioDevice>{{1, "USB Microphone", false}, {2, std::nullopt, true},
                                        {3, "Desk Speakers", true}, {4, "Desk Speakers 2", true}};
    };
    EXPECT_FALSE(voiceElsewhere("", 3, devices));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(voiceElsewhere("desk", 3, devices));
    EXPECT_TRUE(voiceElsewhere("desk", 4, devices));
    EXPECT_FALSE(voiceElsewhere("microphone", 3, devices));
    EXPECT_TRUE(voiceElsewhere("device 2", 3, devices));
    EXPECT_FALSE(voiceElsewhere("nothing", 3, devices));
}

}  // namespace
