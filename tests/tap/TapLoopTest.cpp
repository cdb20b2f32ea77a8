// The main loop over a fake engine, on a clock of its own: every 20 ms pause moves the clock on at
// once, so seconds of the loop's life pass in moments.

#include "ControlProgress.h"
#include "DSP.h"
#include "ReadObject.h"
#include "TapPaths.h"
#include "TapRun.h"
#include "TapSignals.h"
#include "TapTestSupport.h"
#include "Targets.h"

#include <gtest/gtest.h>

#include <csignal>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// What the loop asked of its engine, and when on its clock; kept beyond the engine's life.
struct EngineEvents {
    // The two lists run in parallel: times[i] is when names[i] happened, so both must grow
    // together, as they do in FakeEngine::note.
    std::vector<std::string> names;
    std::vector<double> times;
};

// Records what the loop asks of it; its output and whether a build fails are the test's.
class FakeEngine final : public Engine {
public:
    // The events are held by reference and must outlive the engine, because the tests read them
    // after the loop has destroyed it.
    FakeEngine(Shared& sh, PreviewSlot& slot, EngineEvents& events, std::function<double()> clock)
        : Engine(sh, slot)
        , m_events(events)
        , m_clock(std::move(clock))
    {
    }

    void build(const std::vector<std::uint32_t>& exclude, double room) override
    {
        // Noted before the failure check, so a build that throws still shows up as an event.
        // std::to_string gives six decimals and four characters are kept: 0.5 becomes "0.500000",
        // then "0.50".
        note("build room=" + std::to_string(room).substr(0, 4));
        if (failBuild)
            throw EngineError{"no default output device", -1};
        // Reached only when the build succeeds, so a failed build leaves live as it was and the
        // next teardown of an idle engine stays silent.
        live = true;
        ++generation;
        outID = output.id;
        outName = output.name;
        sr = output.rate;
        excluded = exclude;
    }
    void teardown(const std::string& reason) override
    {
        // Tearing down an engine that is not live adds no event, so the expected lists hold only
        // teardowns that ended a build.
        if (live)
            note("teardown " + reason);
        live = false;
    }
    bool kick() override
    {
        note("kick");
        return true;
    }
    bool updateExclusion(const std::vector<std::uint32_t>& exclude) override
    {
        // Changes the exclusion without noting it, which keeps these updates out of the event
        // lists the tests compare exactly.
        excluded = exclude;
        return true;
    }
    // Follows live even when no callbacks are counted, so a stall can be staged in which the
    // streams still claim to run.
    bool ioRunning() override { return live; }
    std::optional<OutputDevice> defaultOutput() override { return output; }
    std::vector<AudioDevice> devices() override { return {}; }

    OutputDevice output{7, "Speakers", 48000};
    bool failBuild = false;

private:
    void note(std::string event)
    {
        m_events.names.push_back(std::move(event));
        m_events.times.push_back(m_clock());
    }

    EngineEvents& m_events;
    const std::function<double()> m_clock;
};

// Runs the loop in this process over a fake engine. Before every pause the script sees the
// loop's time in seconds; the loop's log lines are stamped with that time as they appear.
class LoopRun {
public:
    // One log entry without its time stamp; at is the loop's time in seconds.
    struct Line {
        double at;
        std::string text;
    };

    explicit LoopRun(std::function<void(LoopRun&)> script)
        : m_script(std::move(script))
    {
        // Written before the loop starts, so a run begins with bgfx on unless the test overwrites
        // this file first.
        write("config.local.json", R"({"bgfx": true})");
    }

    int run()
    {
        const double wallBase = wallNow();
        // Ahead of the real clock, so the real control watchdog never finds the loop stale.
        const std::uint64_t monoBase = monotonicNow() + 1'000'000'000;
        RunSeams seams;
        seams.serverCheck = [](std::chrono::nanoseconds) { return true; };
        // This process is its own audio object, numbered by its pid. Any other pid gets
        // speakerObject, where 0 stands for a process that is not an audio client.
        seams.processObject = [this](pid_t pid) { return pid == ::getpid() ? std::uint32_t(pid) : speakerObject; };
        seams.makeEngine = [this](Shared& sh, PreviewSlot& slot, EngineLog) -> std::unique_ptr<Engine> {
            auto engine = std::make_unique<FakeEngine>(sh, slot, events, [this] { return t; });
            // The loop owns the engine; fake only borrows it, so it is null until the loop asks
            // for an engine and is cleared once run has returned.
            fake = engine.get();
            return engine;
        };
        seams.clock.wall = [this, wallBase] { return wallBase + t; };
        seams.clock.mono = [this, monoBase] { return monoBase + std::uint64_t(t * 1e9); };
        seams.clock.sleep = [this](std::chrono::nanoseconds pause) {
            // The order matters. Lines written since the last pause are stamped first, while t
            // still has the value the loop saw when it wrote them. Only then does the clock move,
            // and the script runs last, so whatever it changes is met by the loop at the new time.
            readLog();
            m_before = t;
            t += double(pause.count()) / 1e9;
            // One callback is counted for each pause while the engine is live. With flowing off
            // the counter stands still, which is what the watchdog looks for.
            if (fake && fake->live && flowing)
                fake->sh.calls.fetch_add(1);
            m_script(*this);
            if (t > 60)
                quit.store(1);  // a script that never ends the loop
        };
        // Posted work runs at once on the calling thread, so its effects are in place before the
        // loop goes on and the order of events is repeatable.
        seams.post = [](std::function<void()> job) { job(); };
        // Both flags are globals that outlive a run, so a value left by an earlier test would stop
        // this loop at once or trigger a rebuild.
        quit.store(0);
        outputChanged.store(false);
        const int status = ::run(TapPaths::inFolder(dir.path()), seams);
        fake = nullptr;  // gone with the loop
        // Picks up what was logged after the last pause, such as the closing "run:" lines; they
        // get the final value of t.
        readLog();
        // Gives the signals back their default actions, so that an interrupt between tests ends
        // the test program again.
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signal, SIG_DFL);
        quit.store(0);
        return status;
    }

    // Whether the loop's time reached `when` with this pause: true at one pause only.
    bool reached(double when) const { return m_before < when && t >= when; }
    void write(const std::string& name, const std::string& text) const { writeFile(dir.file(name), text); }
    // The first line holding `part`, or none.
    const Line* find(const std::string& part) const
    {
        for (const Line& line : lines) {
            if (line.text.find(part) != std::string::npos)
                return &line;
        }
        return nullptr;
    }
    std::vector<Line> all(const std::string& part) const
    {
        // Returns copies, whereas find returns a pointer into lines that is good only until lines
        // grows again.
        std::vector<Line> found;
        for (const Line& line : lines) {
            if (line.text.find(part) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }
    std::string log() const { return readFile(dir.file("corvane-tap.log")); }

    TempDir dir;
    double t = 0;
    FakeEngine* fake = nullptr;  // while the loop runs
    EngineEvents events;
    bool flowing = true;
    // Set before run; 0 means that the speaker has no audio object.
    std::uint32_t speakerObject = 0;
    std::vector<Line> lines;

private:
    void readLog()
    {
        // Reads the whole log again and goes on from m_read. A last line without its newline is
        // left for the next call, as m_read moves only past complete lines. Of a 24-character
        // line, the 4 characters after the stamp are kept.
        const std::string text = log();
        for (std::size_t at = m_read; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                break;
            // The 20-character time stamp is the real clock's; the loop's own time replaces it.
            lines.push_back({t, text.substr(at + 20, end - at - 20)});
            at = m_read = end + 1;
        }
    }

    std::function<void(LoopRun&)> m_script;
    std::size_t m_read = 0;
    // The loop's time before the latest pause. Together with t it marks the one pause that crosses
    // a given moment: reached(1) holds when m_before is still under 1 and t is not.
    double m_before = 0;
};

TEST(TapLoop, turningBgfxOffTearsDownInTheSameRereadAndOnBuildsAgain)
{
    LoopRun loop([](LoopRun& run) {
        if (run.reached(1))
            run.write("config.local.json", R"({"bgfx": false})");
        if (run.reached(2))
            run.write("config.local.json", R"({"bgfx": true})");
        if (run.t > 3)
            quit.store(1);
    });
    EXPECT_EQ(loop.run(), 0);
    const LoopRun::Line* off = loop.find("config: bgfx=false ");
    ASSERT_NE(off, nullptr) << loop.log();
    // The configuration names no room, so both builds use 0.78. The last teardown comes from the
    // loop's own ending.
    ASSERT_EQ(loop.events.names, (std::vector<std::string>{"build room=0.78", "teardown bgfx off in config",
                                                        "build room=0.78", "teardown stopping"}));
    // Exact equality is fair here: the event and the log line both take their time from t, which
    // moves only in a pause.
    EXPECT_EQ(loop.events.times[1], off->at) << "torn down in the reread that logged it";
    const LoopRun::Line* on = loop.find("config: bgfx=true ");
    ASSERT_NE(on, nullptr);
    // The margin of 0.03 s has room for one 20 ms pause but not for two.
    EXPECT_NEAR(loop.events.times[2], on->at, 0.03) << "built again on the next pass";
}

TEST(TapLoop, aNewRoomRebuildsInTheSamePass)
{
    LoopRun loop([](LoopRun& run) {
        if (run.reached(1))
            run.write("config.local.json", R"({"bgfx": true, "bgfx_room": 0.5})");
        if (run.t > 2)
            quit.store(1);
    });
    EXPECT_EQ(loop.run(), 0);
    // Only the room differs between the two configurations, and bgfx stays on, so the teardown
    // must give the room as its reason and come before the new build.
    EXPECT_EQ(loop.events.names, (std::vector<std::string>{"build room=0.78", "teardown room changed", "build room=0.50",
                                                        "teardown stopping"}));
}

TEST(TapLoop, aDraggedSliderLogsAtMostOneConfigurationLineEvery2Seconds)
{
    // The value last written to the draft. The script runs about five times in each tenth of a
    // second, and comparing with this makes it write once per tenth.
    int muffle = 0;
    LoopRun loop([&](LoopRun& run) {
        // The application renews its draft every tenth of a second from 1 s to 6 s.
        const int tenth = int(run.t * 10);
        if (tenth >= 10 && tenth < 60 && tenth != muffle) {
            muffle = tenth;
            // The expiry is on the loop's wall clock, which runs t seconds ahead of the real one.
            // The last draft, written at about 5.9 s, holds until about 11.9 s, past the end of
            // the run at 9 s, so no expiry adds a line of its own.
            run.write("sound-mix.draft.json",
                      R"({"muffle": )" + std::to_string(muffle) + R"(, "expires": )" + std::to_string(wallNow() + run.t + 6)
                          + "}");
        }
        if (run.t > 9)
            quit.store(1);
    });
    EXPECT_EQ(loop.run(), 0);
    const std::vector<LoopRun::Line> lines = loop.all("config: bgfx=");
    // Changes run from 1 s to 6 s. Lines at about 1, 3 and 5 s, then one for the final value at
    // about 7 s, make four; a line for each of the fifty drafts would break the upper limit below.
    ASSERT_GE(lines.size(), 3u) << loop.log();
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_GT(lines[i].at - lines[i - 1].at, 2.0) << lines[i].text;
    EXPECT_LE(lines.size(), 4u);
    // The last value is logged once the file stops changing.
    EXPECT_NE(lines.back().text.find("sound(draft): closed=" + std::to_string(int(muffleHz(59))) + "Hz"),
              std::string::npos)
        << lines.back().text;
}

TEST(TapLoop, speakingClosesOnlyAroundABoundSpeakerLeftOutOfTheTap)
{
    struct Case {
        const char* name;
        bool speaker;
        std::uint32_t object;  // the speaker's audio process object
        bool closes;
    };
    // In the first two cases the flag is raised just as in the third but must have no effect:
    // there is either no speaker process at all, or one whose audio object is 0 and so cannot be
    // left out of the tap.
    const Case cases[] = {
        {"noBinding", false, 0, false},
        {"notAnAudioClientYet", true, 0, false},
        {"boundAndLeftOut", true, 4242, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<::Child> speaker;
        LoopRun loop([](LoopRun& run) {
            if (run.reached(2))
                run.write("speaking", "");
            if (run.reached(3))
                ::unlink(run.dir.file("speaking").c_str());
            if (run.t > 4)
                quit.store(1);
        });
        // Must be set before run, because the loop asks for the speaker's object while it runs.
        loop.speakerObject = c.object;
        if (c.speaker) {
            // The child is a test program started with the argument list of a Python speaker: its
            // script path lies in this loop's folder, and its pid goes into speaker.pid. Both need
            // the folder, so the child can start only after loop exists.
            speaker.emplace(TAP_TEST_CHILD_PATH, std::vector<std::string>{"python", loop.dir.file("speaker.py"), "run"});
            loop.write("speaker.pid", std::to_string(speaker->pid()));
        }
        EXPECT_EQ(loop.run(), 0);
        // The fake engine counts callbacks but handles no sound, so the peaks and the amount in
        // both lines stay at zero.
        const LoopRun::Line* on = loop.find("flag on: closing (music peak in 0.000, out 0.000 since last change)");
        const LoopRun::Line* off = loop.find("flag off: easing back (in 0.000, out 0.000 while closed, amt 0.00)");
        EXPECT_EQ(on != nullptr, c.closes) << loop.log();
        EXPECT_EQ(off != nullptr, c.closes);
        if (on && off) {
            // The flag file appears as the clock passes 2 s and goes as it passes 3 s; 0.05 s
            // leaves the loop a pass or two to notice.
            EXPECT_NEAR(on->at, 2.02, 0.05);
            EXPECT_NEAR(off->at, 3.02, 0.05);
        }
    }
}

TEST(TapLoop, aNewRateOnTheSameOutputRebuildsOnceASecondHasPassed)
{
    double built = 0;
    LoopRun loop([&](LoopRun& run) {
        // Waits for the first build, then changes the rate alone; id and name stay the same, so
        // only a check of the rate can notice. The clock has already moved when the script first
        // runs, so built is above 0 after this and the change is made once.
        if (run.events.names.size() == 1 && built == 0) {
            built = run.t;
            run.fake->output.rate = 44100;
        }
        if (run.t > 4)
            quit.store(1);
    });
    EXPECT_EQ(loop.run(), 0);
    const std::vector<std::string> events = loop.events.names;
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[1], "teardown sample rate changed on \"Speakers\"");
    // The first callback is the last check; the rate waits a second after it.
    EXPECT_GT(loop.events.times[1] - loop.events.times[0], 1.0);
    // A tenth of a second is five pauses, which keeps the rebuild close to the end of that
    // one-second wait.
    EXPECT_LT(loop.events.times[1] - loop.events.times[0], 1.1);
}

TEST(TapLoop, anOutputChangeRebuildsWithTheNewOutputsName)
{
    LoopRun loop([](LoopRun& run) {
        if (run.reached(1)) {
            // The device is swapped before the flag is raised, so the loop finds the new one when
            // it reacts. The quotes in the name test the escaping: Desk "USB" must appear in the
            // reason with a backslash before each inner quote.
            run.fake->output = {9, "Desk \"USB\"", 44100};
            outputChanged.store(true);
        }
        if (run.t > 2)
            quit.store(1);
    });
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(loop.events.names, (std::vector<std::string>{"build room=0.78", "teardown output changed to \"Desk \\\"USB\\\"\"",
                                                        "build room=0.78", "teardown stopping"}));
}

TEST(TapLoop, callbacksThatNeverComeGetARestartTwoRebuildsAndAnErrorExit)
{
    // The script never asks the loop to quit, so the ending must be the loop's own. Four strikes 3
    // s apart take about 12 s, far from the 60 s limit in the pause.
    LoopRun loop([](LoopRun&) {});
    loop.flowing = false;
    EXPECT_EQ(loop.run(), 1);
    // The first strike only restarts the capture, the second and third tear down and build again,
    // and the fourth tears down for good: three builds in all, counting the first.
    EXPECT_EQ(loop.events.names,
              (std::vector<std::string>{"build room=0.78", "kick", "teardown stalled", "build room=0.78",
                                        "teardown stalled", "build room=0.78", "teardown stalled"}));
    const std::vector<LoopRun::Line> strikes = loop.all("watchdog: no audio callbacks for 3s, streams ");
    ASSERT_EQ(strikes.size(), 4u) << loop.log();
    EXPECT_NE(strikes[0].text.find("running (strike 1); restarted the capture"), std::string::npos);
    EXPECT_NE(strikes[1].text.find("(strike 2); rebuilding"), std::string::npos);
    EXPECT_NE(strikes[3].text.find("(strike 4); rebuilding"), std::string::npos);
    for (std::size_t i = 1; i < strikes.size(); ++i)
        EXPECT_NEAR(strikes[i].at - strikes[i - 1].at, 3.0, 0.05);
    EXPECT_NE(loop.find("run: exiting with error"), nullptr);
}

TEST(TapLoop, aFailedBuildEndsTheLoopWithAnError)
{
    LoopRun loop([](LoopRun& run) {
        // The engine exists only once the loop has made it, so the first pause is the earliest
        // moment to arrange the failure. The test relies on a build coming after that.
        if (run.fake)
            run.fake->failBuild = true;
    });
    EXPECT_EQ(loop.run(), 1);
    // The line joins the two parts of the EngineError that build throws: its text and its code,
    // -1.
    EXPECT_NE(loop.find("error: no default output device failed: -1"), nullptr) << loop.log();
    EXPECT_NE(loop.find("run: exiting with error"), nullptr);
}

TEST(TapLoop, aTerminationSignalEndsWithTheLastHeartbeat)
{
    LoopRun loop([](LoopRun& run) {
        // Raised inside the test program itself, so the loop must have installed its handler by
        // now; the default action would end the whole test run. It is raised at every later pause
        // too, yet the stop may be logged only once.
        if (run.t > 1)
            std::raise(SIGTERM);
    });
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(loop.events.names.back(), "teardown stopping");
    const std::optional<QJsonObject> heart = readObject(loop.dir.file("tap-heartbeat"));
    ASSERT_TRUE(heart);
    // QJsonObject returns its keys in sorted order, so the list can be compared as it stands. The
    // last heartbeat shrinks to these four, with ts at 0 and live false.
    EXPECT_EQ(heart->keys(), (QStringList{u"build_revision"_s, u"live"_s, u"pid"_s, u"ts"_s}));
    EXPECT_EQ(heart->value(u"ts"_s), QJsonValue(0));
    EXPECT_EQ(heart->value(u"live"_s), QJsonValue(false));
    EXPECT_EQ(loop.all("run: stopped (signal)").size(), 1u);
}

TEST(TapLoop, theHeartbeatShowsTheLiveEngine)
{
    std::optional<QJsonObject> heart;
    LoopRun loop([&](LoopRun& run) {
        if (run.t > 1.5) {
            // Read while the loop still runs, because the ending replaces the full heartbeat with
            // the short one.
            heart = readObject(run.dir.file("tap-heartbeat"));
            quit.store(1);
        }
    });
    EXPECT_EQ(loop.run(), 0);
    ASSERT_TRUE(heart);
    EXPECT_EQ(heart->size(), 15);
    EXPECT_EQ(heart->value(u"live"_s), QJsonValue(true));
    EXPECT_EQ(heart->value(u"device"_s), QJsonValue(u"Speakers"_s));
    EXPECT_EQ(heart->value(u"sample_rate"_s).toInteger(), 48000);
    EXPECT_EQ(heart->value(u"permission"_s), QJsonValue(u"granted"_s));
    // With no speaker bound, the only process left out of the tap is this one, whose object number
    // is its own pid.
    ASSERT_EQ(heart->value(u"excluded"_s).toArray().size(), 1);
    EXPECT_EQ(heart->value(u"excluded"_s).toArray().first().toInteger(), ::getpid());
    EXPECT_GT(heart->value(u"callbacks"_s).toInteger(), 0);
}

}  // namespace
