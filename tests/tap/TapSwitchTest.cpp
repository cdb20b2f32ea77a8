/*
 * Checks the commands that switch the tap on and off, mostly by running the real program in a
 * temporary folder and comparing its output, exit code and the files it leaves. The saved choice
 * is the file tap-stop: `off` creates it, `on` removes it, and its text or else its modification
 * time dates the message. Tests that let `on` get as far as the service manager put a fake
 * systemctl first in PATH and a temporary folder in HOME, so the user's own units stay untouched.
 * A few tests call off, savedOffDetail and unitQuoted directly.
 */
#include "TapPaths.h"
#include "TapSwitch.h"
#include "TapTestSupport.h"
#include "TapUnit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <regex>

namespace {

const std::string Tap = CORVANE_TAP_PATH;
const std::string Usage = "usage: corvane-tap run|on|off|status [--json]\n";
const std::string OffAdvice = ". Run `corvane-tap on` to turn it back on.\n";

// The environment is taken by value, so setting the folder does not alter the caller's map. It
// also replaces a CORVANE_DIR the caller had put there; tests that need another folder use
// runProgram themselves.
Finished tap(const TempDir& dir, const std::vector<std::string>& arguments, std::map<std::string, std::string> env = {})
{
    env["CORVANE_DIR"] = dir.path();
    return runProgram(Tap, arguments, env);
}

// Sets the access and modification times alike, on a link itself rather than on its target. A
// failed ASSERT leaves only this helper, though the test is still marked as failed.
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
    // No argument at all means `status`, but an option in place of the word does not: `--json`
    // alone is a usage error with code 2. Words are matched by case, and --json is found behind an
    // unknown argument too.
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
        // Only the start is compared, since the text after it holds values such as the build
        // revision.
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
    // The time is the moment of the call, so only its form can be checked.
    EXPECT_TRUE(std::regex_match(first.out, std::regex("off since \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\. Run "
                                                       "`corvane-tap on` to turn it back on\\.\n")))
        << first.out;
    const std::string marker = readFile(dir.file("tap-stop"));
    EXPECT_TRUE(std::regex_match(marker, std::regex("\\d+\\.\\d+"))) << marker;
    struct stat info {};
    ASSERT_EQ(::lstat(dir.file("tap-stop").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Moves the file's own time to 2023. The second `off` must still print the first message,
    // which shows that the date comes from the marker's text and that the text was kept.
    setModified(dir.file("tap-stop"), 1'700'000'000);
    const Finished second = tap(dir, {"off"});
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(readFile(dir.file("tap-stop")), marker);
}

TEST(TapSwitch, offLeavesAnyEntryInTheMarkersPlaceAlone)
{
    const TempDir dir;
    writeFile(dir.file("victim"), "keep");
    // The link already counts as a saved stop, so `off` succeeds without writing through it, and
    // `status` reports off even though "keep" is no time.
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
    // The missing parent folder makes saving fail, and then nothing may be printed to out that
    // claims the tap is off.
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
    // A readable time wins, with blanks around it allowed. The other contents fall back to the
    // modification time, set below to 1'700'000'000, which is 2023-11-14T22:13:20Z. 1e12 seconds
    // would lie tens of thousands of years ahead, beyond a year of four digits.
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
        // Has to come after the content is written, as writing sets the time anew.
        setModified(marker, 1'700'000'000);
        EXPECT_EQ(savedOffDetail(marker) + "\n", c.expected + OffAdvice);
    }
    // With no entry there is neither a text nor a file time, so the message goes without a date.
    EXPECT_EQ(savedOffDetail("/nonexistent/tap-stop") + "\n", "off (saved stop)" + OffAdvice);
}

TEST(TapSwitch, onRefusesWhileBgfxIsOffAndKeepsTheMarker)
{
    const TempDir dir;
    // The folder has no configuration, which leaves bgfx off. The marker must survive the refusal,
    // or a later change of the configuration would turn the tap on against the saved choice.
    writeFile(dir.file("tap-stop"), "1");
    const Finished finished = tap(dir, {"on"});
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_EQ(finished.err, "corvane-tap: off (bgfx is disabled in config.local.json). Enable it before running "
                            "`corvane-tap on`.\n");
    EXPECT_EQ(readFile(dir.file("tap-stop")), "1");
}

// A systemctl that records every call's arguments on a line and fails the one named by FAIL_VERB.
void writeFakeSystemctl(const TempDir& bin)
{
    // The verb is the second argument, after --user. With FAIL_VERB unset the comparison is with
    // an empty text and fails, so each call succeeds. Code 3 differs from the program's own 1 and
    // 2, which makes it recognisable when passed on.
    writeFile(bin.file("systemctl"),
              "#!/bin/sh\necho \"$*\" >> '" + bin.file("calls") + "'\n[ \"$2\" = \"$FAIL_VERB\" ] && exit 3\nexit 0\n", 0755);
}

TEST(TapSwitch, onInstallsTheUnitAndRestartsItByArgumentList)
{
    const TempDir dir;
    const TempDir home;
    const TempDir bin;
    writeFile(dir.file("config.local.json"), R"({"bgfx": true})");
    writeFakeSystemctl(bin);
    std::map<std::string, std::string> env{{"PATH", bin.path() + ":/usr/bin:/bin"}, {"HOME", home.path()}};

    writeFile(dir.file("tap-stop"), "1");
    Finished finished = tap(dir, {"on"}, env);
    EXPECT_EQ(finished.out, "on: started corvane-tap\n");
    EXPECT_EQ(finished.err, "");
    EXPECT_EQ(finished.exitCode, 0);
    // The reload comes first, because systemd must read the new unit file before it can enable or
    // restart that unit.
    EXPECT_EQ(readFile(bin.file("calls")),
              "--user daemon-reload\n--user enable corvane-tap.service\n--user restart corvane-tap.service\n");
    EXPECT_NE(::access(dir.file("tap-stop").c_str(), F_OK), 0);
    const std::string unit = home.file(".config/systemd/user/corvane-tap.service");
    // The unit names the program by its resolved path, so the expected text needs the same
    // resolution in case the build path contains links.
    char program[4096] = {};
    ASSERT_GT(::realpath(Tap.c_str(), program) ? 1 : 0, 0);
    // The minus sign before the ExecStopPost command makes systemd ignore its failure, which
    // matters because `status` exits with 1 when the tap is not running.
    EXPECT_EQ(readFile(unit), "[Unit]\nDescription=Corvane Tap: lowers other applications' sound while Corvane speaks\n\n"
                              "[Service]\nExecStart=\"" + std::string(program) + "\" run\nExecStopPost=-\""
                                  + program + "\" status\nEnvironment=\"CORVANE_DIR=" + dir.path()
                                  + "\"\nRestart=on-failure\nRestartSec=3\n\n[Install]\nWantedBy=default.target\n");

    // The same unit is not written again; a changed one is replaced whole.
    struct stat before {};
    ASSERT_EQ(::stat(unit.c_str(), &before), 0);
    EXPECT_EQ(tap(dir, {"on"}, env).exitCode, 0);
    struct stat after {};
    ASSERT_EQ(::stat(unit.c_str(), &after), 0);
    // Replacing the file would give it another inode, so an equal number shows that the old file
    // is still in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    writeFile(unit, "[Service]\nExecStart=/bin/false\n");
    EXPECT_EQ(tap(dir, {"on"}, env).exitCode, 0);
    EXPECT_NE(readFile(unit).find("ExecStopPost=-\""), std::string::npos);

    struct Case {
        const char* name;
        const char* failVerb;
        std::string out;
    };
    // Each failing step ends the command with its own message on standard output, and systemctl's
    // code 3 becomes the exit code.
    const Case failures[] = {
        {"noServiceManager", "daemon-reload",
         "on: systemctl --user daemon-reload failed (is the user service manager running?)\n"},
        {"enableRefused", "enable", "on: systemctl --user enable failed (is the user service manager running?)\n"},
        {"restartRefused", "restart", "on: systemctl --user restart failed (is the user unit installed?)\n"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        env["FAIL_VERB"] = c.failVerb;
        finished = tap(dir, {"on"}, env);
        EXPECT_EQ(finished.out, c.out);
        EXPECT_EQ(finished.exitCode, 3);
    }

    // This folder holds no systemctl, so the program cannot be started at all. That is reported on
    // standard error with code 1, unlike a systemctl that ran and failed.
    env["PATH"] = dir.path();
    finished = tap(dir, {"on"}, env);
    EXPECT_EQ(finished.err, "corvane-tap: could not run systemctl.\n");
    EXPECT_EQ(finished.exitCode, 1);
}

TEST(TapSwitch, onWarnsWhenTheSpeakerRunsInAnotherFolderAndRefusesALineBreak)
{
    const TempDir home;
    const TempDir bin;
    writeFakeSystemctl(bin);
    const std::map<std::string, std::string> env{{"PATH", bin.path() + ":/usr/bin:/bin"}, {"HOME", home.path()}};
    const TempDir agent;
    writeFile(agent.file("config.local.json"), R"({"bgfx": true})");
    std::filesystem::create_directories(home.file(".config/systemd/user"));
    // The speaker's folder can be read from the path of speaker.py in this unit; it differs from
    // the folder `on` is run for below.
    writeFile(home.file(".config/systemd/user/corvane-speaker.service"),
              "[Service]\nExecStart=" + agent.path() + "/.venv/bin/python " + agent.path() + "/speaker.py run\n");

    const TempDir dir;
    writeFile(dir.file("config.local.json"), R"({"bgfx": true})");
    Finished finished = tap(dir, {"on"}, env);
    EXPECT_EQ(finished.exitCode, 0);
    // The mismatch is only a warning: the exit code stays 0 and the message gives the command for
    // the other folder.
    EXPECT_EQ(finished.err, "corvane-tap: corvane-speaker.service runs the speaker in " + agent.path() + ", not in "
                                + dir.path() + "; run `CORVANE_DIR=" + agent.path() + " corvane-tap on` to follow it.\n");

    // The same folder with a slash at its end must not count as a different one.
    finished = runProgram(Tap, {"on"}, {{"PATH", bin.path() + ":/usr/bin:/bin"}, {"HOME", home.path()},
                                        {"CORVANE_DIR", agent.path() + "/"}});
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(finished.err, "") << "the speaker's own folder";

    // A unit file is read line by line, so a path with a line break cannot be written into it and
    // `on` refuses with code 1.
    const std::string broken = dir.file("two\nlines");
    ASSERT_EQ(::mkdir(broken.c_str(), 0700), 0);
    writeFile(broken + "/config.local.json", R"({"bgfx": true})");
    finished = runProgram(Tap, {"on"}, {{"PATH", bin.path() + ":/usr/bin:/bin"}, {"HOME", home.path()},
                                        {"CORVANE_DIR", broken}});
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_EQ(finished.err,
              "corvane-tap: the helper's folder or program path holds a line break, which no user unit can name.\n");
}

TEST(TapSwitch, unitWordsAreQuotedBySystemdsRules)
{
    // The flag is true for words of a command line, where systemd expands dollar signs and they
    // must be doubled: $e becomes $$e. In an Environment line they stay single. Percent signs are
    // doubled in both, as are backslashes in the command example, and quotes get a backslash.
    EXPECT_EQ(unitQuoted("/opt/Corvane Tap/corvane-tap", true), "\"/opt/Corvane Tap/corvane-tap\"");
    EXPECT_EQ(unitQuoted(R"(/a "b" \c %d $e)", true), R"("/a \"b\" \\c %%d $$e")");
    EXPECT_EQ(unitQuoted(R"(CORVANE_DIR=/x %h $HOME)", false), R"("CORVANE_DIR=/x %%h $HOME")");
}

TEST(TapSwitch, onCannotClearAMarkerThatIsAFolder)
{
    const TempDir dir;
    // Without this `on` would already refuse because bgfx is off and never get to the marker. No
    // fake systemctl is set up, as the command has to stop before it needs one.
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
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    makeFifo(dir.file("config.json"));
    // The 10 seconds are the limit after which runProgram kills the child and records a failure.
    const Finished finished = runProgram(Tap, {"status"}, {{"CORVANE_DIR", dir.path()}}, 10);
    EXPECT_EQ(finished.exitCode, 1);
    // The local file still counts beside the FIFO, and its extreme values are limited: 1e300
    // becomes the largest signed 64-bit number and a gain of 40 becomes 6.0.
    EXPECT_NE(finished.out.find("config: bgfx=true cutoff=9223372036854775807Hz q=0.8 gain=6.0dB"), std::string::npos)
        << finished.out;
}

}  // namespace
