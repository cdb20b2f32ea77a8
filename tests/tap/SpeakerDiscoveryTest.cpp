/*
 * Checks how the speaker process is found and how long a found binding is trusted. A discovery
 * object is polled with the time; it posts lookups of the pid file and scans of the process table
 * as jobs and picks up their results in later polls. Most timing tests hold clock and jobs in
 * their own hands, so a lookup is late exactly when the test makes it so. The rest check the
 * parsing helpers on fixed text and the search itself on real child processes.
 */
#include "SpeakerDiscovery.h"
#include "TapTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <unistd.h>

namespace {

constexpr std::uint64_t Ms = 1'000'000;
const std::string ChildProgram = TAP_TEST_CHILD_PATH;

// Work handed to the probes waits here until the test runs it, at the time it sets.
struct ManualWorld {
    // The functions handed out below refer back to this object, so it has to outlive the discovery
    // and stay in place. Tests therefore declare it first.
    std::uint64_t now = 0;
    std::deque<std::function<void()>> jobs;

    SpeakerDiscovery::Probe::Clock clock()
    {
        return [this] { return now; };
    }
    SpeakerDiscovery::Probe::Post post()
    {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    void runAll()
    {
        while (!jobs.empty()) {
            // The job is taken out before it runs, so it may post further ones; the loop runs
            // those too, at the same point in time.
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
    }
};

// The two numbers differ so that a test can see which of them was used.
const SpeakerBinding Speaker{640, 91};

TEST(SpeakerDiscovery, aBindingOutlivesLateLookupsForTwoSeconds)
{
    ManualWorld world;
    // The pid file's lookup finds the speaker and the scan finds nothing. Lookups start 1000 ms
    // apart and may take 750 ms.
    SpeakerDiscovery discovery([](std::uint64_t) { return std::optional(Speaker); },
                               [](std::uint64_t) { return std::optional<SpeakerBinding>(); }, 1000 * Ms, 750 * Ms,
                               world.clock(), world.post());
    // Moves the clock and polls but runs no job, so a lookup stays unanswered until runAll is
    // called.
    const auto at = [&](std::uint64_t ms) {
        world.now = ms * Ms;
        return discovery.poll(world.now);
    };
    // The first poll only posts the lookup, so there is no binding yet.
    EXPECT_EQ(at(0), std::nullopt);
    world.now = 100 * Ms;
    world.runAll();
    EXPECT_EQ(at(100), Speaker);
    EXPECT_EQ(at(1000), Speaker);  // the next lookup starts; it will take 0.8 s
    // The lookup begun at 1000 ms ran out at 1750 ms. The two seconds count from this poll, the
    // first to see that: 1760 + 2000 = 3760.
    EXPECT_EQ(at(1760), Speaker);  // expired: the grace runs until 3.76 s
    world.now = 1800 * Ms;
    world.runAll();
    EXPECT_EQ(at(1800), Speaker);  // its late value is dropped
    EXPECT_EQ(at(2000), Speaker);  // another lookup starts and hangs
    // The second lookup has now run out as well, at 2750 ms, but this does not extend the grace,
    // or a hanging lookup could keep a dead binding alive for good.
    EXPECT_EQ(at(2800), Speaker);
    EXPECT_EQ(at(3750), Speaker);
    EXPECT_EQ(at(3760), std::nullopt);
    world.now = 3800 * Ms;
    world.runAll();
    EXPECT_EQ(at(3800), std::nullopt);  // late again, and a new lookup starts
    world.now = 3900 * Ms;
    world.runAll();
    // Answered within 100 ms, so the binding is back at once.
    EXPECT_EQ(at(3900), Speaker);
}

TEST(SpeakerDiscovery, scansBackOffWhileThePidFileGivesNothing)
{
    ManualWorld world;
    std::vector<std::uint64_t> scans;
    std::optional<SpeakerBinding> fromFile;
    SpeakerDiscovery discovery([&](std::uint64_t) { return fromFile; },
                               [&](std::uint64_t deadline) {
                                   // A job is told its deadline, not its start; taking off the 750
                                   // ms gives the time at which the scan was started.
                                   scans.push_back(deadline - 750 * Ms);
                                   return std::optional<SpeakerBinding>();
                               },
                               1000 * Ms, 750 * Ms, world.clock(), world.post());
    for (std::uint64_t t = 0; t <= 14'000; t += 50) {
        world.now = t * Ms;
        discovery.poll(world.now);
        world.runAll();
    }
    ASSERT_FALSE(scans.empty());
    std::vector<std::uint64_t> relative;
    for (const std::uint64_t start : scans)
        relative.push_back((start - scans.front()) / Ms);
    // The gaps are 1, 2, 5 and 5 s, so the wait grows up to 5 s and then stays there.
    EXPECT_EQ(relative, (std::vector<std::uint64_t>{0, 1000, 3000, 8000, 13000}));

    // A binding from the pid file resets the back-off: once it is gone, scans start 1 s apart again.
    fromFile = Speaker;
    std::optional<SpeakerBinding> bound;
    for (std::uint64_t t = 14'050; t <= 16'000; t += 50) {
        world.now = t * Ms;
        bound = discovery.poll(world.now);
        world.runAll();
    }
    EXPECT_EQ(bound, Speaker);
    fromFile.reset();
    scans.clear();
    for (std::uint64_t t = 16'050; t <= 18'500; t += 50) {
        world.now = t * Ms;
        discovery.poll(world.now);
        world.runAll();
    }
    // Without the reset the next gap would be 5 s, and this window of 2.45 s could hold one scan
    // at most. A third scan would come 2 s after the second, at 19.05 s or later, and so falls
    // outside.
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_EQ((scans[1] - scans[0]) / Ms, 1000u);
}

TEST(SpeakerDiscovery, aScanThatEndsAfterThePidFileAnsweredIsDropped)
{
    ManualWorld world;
    std::optional<SpeakerBinding> fromFile;
    const SpeakerBinding scanned{77, 5};
    SpeakerDiscovery discovery([&](std::uint64_t) { return fromFile; },
                               [&](std::uint64_t) { return std::optional(scanned); }, 1000 * Ms, 750 * Ms,
                               world.clock(), world.post());
    discovery.poll(0);
    world.runAll();  // the pid file gives nothing
    discovery.poll(10 * Ms);  // so a scan starts; it is held
    ASSERT_EQ(world.jobs.size(), 1u);
    // The scan is kept aside to finish later. The queue is then cleared because the function left
    // in it has been moved from and must not be called.
    std::function<void()> heldScan = std::move(world.jobs.front());
    world.jobs.clear();

    fromFile = Speaker;
    world.now = 1000 * Ms;
    discovery.poll(world.now);
    world.runAll();
    world.now = 1010 * Ms;
    // The old scan ends only now, after the pid file has named another process.
    heldScan();
    EXPECT_EQ(discovery.poll(world.now), Speaker);

    fromFile.reset();
    world.now = 2000 * Ms;
    discovery.poll(world.now);
    world.runAll();
    world.now = 2010 * Ms;
    // The pid file was read and gave nothing, which ends the binding at once; the grace is for
    // lookups that do not answer. Had the scan's result been kept, it would appear here.
    EXPECT_EQ(discovery.poll(world.now), std::nullopt);  // not the late scan's binding
}

TEST(SpeakerDiscovery, aProbeNeverStartedIsPendingAndItsOwnThreadAnswers)
{
    BackgroundProbe<int> probe("test");
    // Even with a timeout of 1 ns, a probe that was not started has nothing that could expire.
    EXPECT_EQ(probe.poll(monotonicNow(), 1).kind, ProbeResult<int>::pending);
    ASSERT_TRUE(probe.start(monotonicNow(), [] { return 7; }));
    // One run at a time: while the first result has not been collected, a second start is refused,
    // and its 8 must not show up below.
    EXPECT_FALSE(probe.start(monotonicNow(), [] { return 8; }));
    ProbeResult<int> result;
    EXPECT_TRUE(waitUntil([&] {
        // The timeout of one hour is far beyond the test's wait, so the probe cannot end as
        // expired here.
        result = probe.poll(monotonicNow(), 3600'000 * Ms);
        return result.kind != ProbeResult<int>::pending;
    }));
    EXPECT_EQ(result.kind, ProbeResult<int>::ready);
    EXPECT_EQ(result.value, 7);
}

TEST(SpeakerDiscovery, speakerPidReadsTheFirstWordOfASmallRegularFile)
{
    struct Case {
        const char* name;
        std::string content;
        std::optional<pid_t> expected;
    };
    // The first word must be a positive number that fits a pid, and the whole file must be valid
    // text: a bad byte after "640 " spoils it. The size limit is tested on both sides, as 4 + 4092
    // = 4096 bytes pass and 4097 do not.
    const Case cases[] = {
        {"betweenSpaces", "  640 \n", 640},     {"followedByAWord", "640 python", 640},
        {"plusSign", "+640", 640},              {"zero", "0", std::nullopt},
        {"negative", "-3", std::nullopt},       {"letters", "abc", std::nullopt},
        {"beyond32Bits", "99999999999", std::nullopt}, {"empty", "", std::nullopt},
        {"trailingLetters", "640abc", std::nullopt},   {"invalidText", "640 \xff", std::nullopt},
        {"fourKiB", std::string("640 ") + std::string(4092, ' '), 640},
        {"moreThanFourKiB", std::string("640 ") + std::string(4093, ' '), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        writeFile(dir.file("speaker.pid"), c.content);
        EXPECT_EQ(speakerPID(dir.file("speaker.pid")), c.expected);
    }
    const TempDir dir;
    // Opening a pipe for reading normally blocks until a writer comes, which would hang the
    // lookup.
    makeFifo(dir.file("fifo"));
    EXPECT_EQ(speakerPID(dir.file("fifo")), std::nullopt);  // at once, not blocked
    writeFile(dir.file("real"), "640");
    makeLink(dir.file("real"), dir.file("speaker.pid"));
    // The link's target holds a good pid, so the refusal is due to the link itself.
    EXPECT_EQ(speakerPID(dir.file("speaker.pid")), std::nullopt);
}

TEST(SpeakerDiscovery, commandLinesSplitAtZeroBytes)
{
    using Arguments = std::optional<std::vector<std::string>>;
    // The length is given because a literal would otherwise end at its first zero byte. Each
    // argument is closed by such a byte, so the last two in a row stand for an empty argument.
    EXPECT_EQ(splitCommandLine(std::string_view("a\0b c\0\0", 7)), (Arguments{{"a", "b c", ""}}));
    EXPECT_EQ(splitCommandLine(std::string_view("a\0", 2)), (Arguments{{"a"}}));
    EXPECT_EQ(splitCommandLine(""), std::nullopt);
    // Without a closing zero byte the last argument may be cut off, so the whole line is refused.
    EXPECT_EQ(splitCommandLine(std::string_view("a\0b", 3)), std::nullopt);
    // The line holds the real, effective, saved and file system ids; the second differs so that
    // taking the wrong one would show.
    EXPECT_EQ(realUid("Name:\tx\nUid:\t1000\t1001\t1000\t1000\n"), 1000u);
    EXPECT_EQ(realUid("Name:\tx\n"), std::nullopt);
    EXPECT_TRUE(speakerCommandMatches({"python", "/h/speaker.py", "run"}, "/h/speaker.py"));
    EXPECT_FALSE(speakerCommandMatches({"python", "/h/speaker.py", "Run"}, "/h/speaker.py"));
    // The script must come second, after the interpreter, and "run" must match in case.
    EXPECT_FALSE(speakerCommandMatches({"/h/speaker.py", "run"}, "/h/speaker.py"));
    // The binding contributes its second number, 91, not its pid 640. Zeros are left out, as the
    // next line shows.
    EXPECT_EQ(excludedProcesses(57, SpeakerBinding{640, 91}), (std::vector<std::uint32_t>{57, 91}));
    EXPECT_EQ(excludedProcesses(0, SpeakerBinding{640, 0}), std::vector<std::uint32_t>{});
    EXPECT_EQ(excludedProcesses(57, std::nullopt), std::vector<std::uint32_t>{57});
}

// The real process table, with helper children shaped like the speaker agent and unlike it.
TEST(SpeakerDiscovery, findsTheSpeakerAmongTheUsersRealProcesses)
{
    const TempDir dir;
    const std::string script = dir.file("speaker.py");
    // Adding 1000 to the pid makes the second number differ from the first yet easy to predict.
    const SpeakerSearch search{dir.path(), [](pid_t pid) { return std::uint32_t(pid) + 1000; }};
    // A function rather than a value, so that each call gets a fresh 20 s.
    const auto deadline = [] { return monotonicNow() + 20'000 * Ms; };
    const auto argumentsOf = [&](pid_t pid) {
        return ProcessTable(monotonicNow).commandArguments(pid, deadline());
    };

    const ::Child capitalRun(ChildProgram, {"python", script, "Run"});
    const ::Child twoArguments(ChildProgram, {script, "run"});
    const auto runs = [&](const ::Child& child, const std::vector<std::string>& argv) {
        // A child shows its own arguments only after it has started its program. Without this wait
        // a scan could find nothing just because it came too early.
        return waitUntil([&] { return argumentsOf(child.pid()) == argv; });
    };
    ASSERT_TRUE(runs(twoArguments, {script, "run"}));
    ASSERT_TRUE(runs(capitalRun, {"python", script, "Run"}));
    EXPECT_EQ(scanForSpeaker(search, deadline()), std::nullopt);

    std::optional<::Child> otherUser;
    // Only root can start a child as another user; for others this part is skipped.
    if (::getuid() == 0) {
        otherUser.emplace(ChildProgram, std::vector<std::string>{"python", script, "run"},
                          std::map<std::string, std::string>{}, 65534);
        ASSERT_TRUE(runs(*otherUser, {"python", script, "run"}));
        EXPECT_EQ(scanForSpeaker(search, deadline()), std::nullopt);
    }

    const ::Child speaker(ChildProgram, {"python", script, "run"});
    ASSERT_TRUE(runs(speaker, {"python", script, "run"}));
    const SpeakerBinding expected{speaker.pid(), std::uint32_t(speaker.pid()) + 1000};
    EXPECT_EQ(scanForSpeaker(search, deadline()), expected);
    // The speaker is still running, so finding nothing is due to the deadline alone.
    EXPECT_EQ(scanForSpeaker(search, monotonicNow()), std::nullopt);  // past its deadline

    writeFile(dir.file("speaker.pid"), std::to_string(speaker.pid()) + "\n");
    EXPECT_EQ(speakerFromFile(search, deadline()), expected);
    writeFile(dir.file("speaker.pid"), std::to_string(capitalRun.pid()));
    // The process exists, but its "Run" does not match. A pid file is therefore checked against
    // the command line, and this lookup does not fall back to a scan, which would have found the
    // real speaker.
    EXPECT_EQ(speakerFromFile(search, deadline()), std::nullopt);
}

}  // namespace
