#include "TapPaths.h"
#include "TapSwitch.h"
#include "TapTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <regex>

namespace {

const std::string Tap = CORVANE_TAP_PATH;
const std::string Usage = "usage: corvane-tap run|on|off|status [--json]\n";
const std::string OffAdvice = ". Run `corvane-tap on` to turn it back on.\n";

Finished tap(const TempDir& dir, const std::vector<std::string>& arguments, std::map<std::string, std::string> env = {})
{
    env["CORVANE_DIR"] = dir.path();
    return runProgram(Tap, arguments, env);
}

void setModified(const std::string& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(TapSwitch, commandWordsAndTheirExitCodes)
{
    const TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string startOfOut;
        int exitCode;
    };
    const Case cases[] = {
        {"noArgumentIsTextStatus", {}, "corvane-tap: off (bgfx is disabled", 0},
        {"statusJson", {"status", "--json"}, "{\"bgfx\":false,", 0},
        {"jsonAnywhereAfterTheWord", {"status", "x", "--json"}, "{\"bgfx\":false,", 0},
        {"jsonAloneIsUsage", {"--json"}, Usage, 2},
        {"capitalRunIsUsage", {"Run"}, Usage, 2},
        {"unknownWord", {"start"}, Usage, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Finished finished = tap(dir, c.arguments);
        EXPECT_EQ(finished.out.substr(0, c.startOfOut.size()), c.startOfOut);
        EXPECT_EQ(finished.exitCode, c.exitCode);
        EXPECT_EQ(finished.err, "");
    }
}

TEST(TapSwitch, offTwiceKeepsTheFirstTimeInAPrivateMarker)
{
    const TempDir dir;
    const Finished first = tap(dir, {"off"});
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_TRUE(std::regex_match(first.out, std::regex("off since \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\. Run "
                                                       "`corvane-tap on` to turn it back on\\.\n")))
        << first.out;
    const std::string marker = readFile(dir.file("tap-stop"));
    EXPECT_TRUE(std::regex_match(marker, std::regex("\\d+\\.\\d+"))) << marker;
    struct stat info {};
    ASSERT_EQ(::lstat(dir.file("tap-stop").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    setModified(dir.file("tap-stop"), 1'700'000'000);
    const Finished second = tap(dir, {"off"});
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(readFile(dir.file("tap-stop")), marker);
}

TEST(TapSwitch, offLeavesAnyEntryInTheMarkersPlaceAlone)
{
    const TempDir dir;
    writeFile(dir.file("victim"), "keep");
    makeLink(dir.file("victim"), dir.file("tap-stop"));
    const Finished finished = tap(dir, {"off"});
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("victim")), "keep");
    const Finished status = tap(dir, {"status", "--json"});
    EXPECT_NE(status.out.find("\"state\":\"off\""), std::string::npos) << status.out;
}

TEST(TapSwitch, offWithoutAFolderFails)
{
    const TempDir dir;
    std::string out;
    std::string err;
    EXPECT_EQ(off(TapPaths::inFolder(dir.file("missing")), out, err), 1);
    EXPECT_EQ(err, "corvane-tap: could not save the off choice.\n");
    EXPECT_EQ(out, "");
}

TEST(TapSwitch, savedOffDetailDatesTheMarker)
{
    struct Case {
        const char* name;
        const char* content;  // nullptr: a folder
        const char* expected;
    };
    const Case cases[] = {
        {"ownTime", " 1734235260.5\n", "off since 2024-12-15T04:01:00Z"},
        {"negative", "-5", "off since 2023-11-14T22:13:20Z"},
        {"yearBeyondTenThousand", "1e12", "off since 2023-11-14T22:13:20Z"},
        {"empty", "", "off since 2023-11-14T22:13:20Z"},
        {"notANumber", "soon", "off since 2023-11-14T22:13:20Z"},
        {"folder", nullptr, "off since 2023-11-14T22:13:20Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string marker = dir.file("tap-stop");
        if (c.content)
            writeFile(marker, c.content);
        else
            ::mkdir(marker.c_str(), 0700);
        setModified(marker, 1'700'000'000);
        EXPECT_EQ(savedOffDetail(marker) + "\n", c.expected + OffAdvice);
    }
    EXPECT_EQ(savedOffDetail("/nonexistent/tap-stop") + "\n", "off (saved stop)" + OffAdvice);
}

TEST(TapSwitch, onRefusesWhileBgfxIsOffAndKeepsTheMarker)
{
    const TempDir dir;
    writeFile(dir.file("tap-stop"), "1");
    const Finished finished = tap(dir, {"on"});
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_EQ(finished.err, "corvane-tap: off (bgfx is disabled in config.local.json). Enable it before running "
                            "`corvane-tap on`.\n");
    EXPECT_EQ(readFile(dir.file("tap-stop")), "1");
}

TEST(TapSwitch, onRestartsTheUserUnitByArgumentList)
{
    const TempDir dir;
    const TempDir bin;
    writeFile(dir.file("config.local.json"), R"({"bgfx": true})");
    const std::string recorded = bin.file("argv");
    const auto fakeSystemctl = [&](int status) {
        writeFile(bin.file("systemctl"),
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + recorded + "'\nexit "
                      + std::to_string(status) + "\n",
                  0755);
    };
    const std::map<std::string, std::string> path{{"PATH", bin.path() + ":/usr/bin:/bin"}};

    fakeSystemctl(0);
    writeFile(dir.file("tap-stop"), "1");
    Finished finished = tap(dir, {"on"}, path);
    EXPECT_EQ(finished.out, "on: started corvane-tap\n");
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(readFile(recorded), "--user\nrestart\ncorvane-tap.service\n");
    EXPECT_NE(::access(dir.file("tap-stop").c_str(), F_OK), 0);

    fakeSystemctl(3);
    finished = tap(dir, {"on"}, path);
    EXPECT_EQ(finished.out, "on: systemctl --user restart failed (is the user unit installed?)\n");
    EXPECT_EQ(finished.exitCode, 3);

    finished = tap(dir, {"on"}, {{"PATH", dir.path()}});
    EXPECT_EQ(finished.err, "corvane-tap: could not run systemctl.\n");
    EXPECT_EQ(finished.exitCode, 1);
}

TEST(TapSwitch, onCannotClearAMarkerThatIsAFolder)
{
    const TempDir dir;
    writeFile(dir.file("config.local.json"), R"({"bgfx": true})");
    ::mkdir(dir.file("tap-stop").c_str(), 0700);
    const Finished finished = tap(dir, {"on"});
    EXPECT_EQ(finished.err, "corvane-tap: could not clear the saved off choice.\n");
    EXPECT_EQ(finished.exitCode, 1);
}

// A FIFO, a link or an oversized file in the configuration's place never holds `status` up.
TEST(TapSwitch, statusAnswersAtOnceWhateverLiesInTheConfigurationsPlace)
{
    const TempDir dir;
    writeFile(dir.file("config.local.json"), R"({"bgfx": true, "bgfx_gain_db": 40, "bgfx_cutoff_hz": 1e300})");
    makeFifo(dir.file("config.json"));
    const Finished finished = runProgram(Tap, {"status"}, {{"CORVANE_DIR", dir.path()}}, 10);
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_NE(finished.out.find("config: bgfx=true cutoff=9223372036854775807Hz q=0.8 gain=6.0dB"), std::string::npos)
        << finished.out;
}

}  // namespace
