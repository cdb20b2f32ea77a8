/*
 * Runs the tap's control loop until a stop file, a signal or an error ends it. A full pass brings
 * the settings, preview, speaker and permission up to date, keeps the engine built and watched,
 * and then decides whether the music is ducked. That decision reaches the rendering through
 * ControlProgress, and the settings through Shared. Slow lookups go to probes with time budgets,
 * whose answers are collected on later passes. LoopState carries what one pass leaves for the
 * next, and a watchdog ends the process if passes stop completing.
 */
#include "TapRun.h"

#include "Config.h"
#include "ControlProgress.h"
#include "DSP.h"
#include "NumberText.h"
#include "PreviewClip.h"
#include "PreviewController.h"
#include "PreviewSamples.h"
#include "TapLog.h"
#include "TapPaths.h"
#include "TapSignals.h"
#include "TapStatus.h"
#include "Targets.h"
#include "VoiceDeviceCheck.h"

#include <QJsonArray>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint64_t Second = 1'000'000'000;
constexpr std::uint64_t PermissionBudget = 610 * Second;
constexpr std::uint64_t VoiceDeviceBudget = 750'000'000;
constexpr auto SweepLimit = std::chrono::seconds(2);

// Logs the configuration files newly found to be links, once until they change.
class LinkNotes {
public:
    void note(const std::string& logPath, const LinkedFiles& linked)
    {
        for (const std::string& name : linked) {
            if (std::find(m_logged.begin(), m_logged.end(), name) == m_logged.end())
                log(logPath, "config: " + name + " is a symbolic link; ignored");
        }
        // The new list replaces the old one, so a name that stops being a link and later becomes
        // one again is logged again.
        m_logged = linked;
    }

private:
    LinkedFiles m_logged;
};

// The loop's state between passes.
struct LoopState {
    Config config;
    // Stays 0 without a lookup in the seams; excludedProcesses leaves zeros out.
    std::uint32_t ownObject = 0;
    std::optional<SpeakerBinding> binding;
    // Gates the building of the engine. Once it is true, the permission is not asked for again.
    bool permitted = false;
    Permission permission = Permission::unknown;
    // Wall time of the last question or answer. Starting at 0 makes the first question due at
    // once.
    double lastPermissionProbe = 0;
    bool closed = false;
    bool awaitingFirstCallback = true;
    // Stalls in a row; callbacks that move again set it back to 0.
    int strikes = 0;
    // The callback count that the next check compares against.
    std::uint64_t lastCalls = 0;
    // Wall time of the last build, restart or observed progress, from which the watchdog's waits
    // are measured.
    double lastCheck = 0;
    double lastReload = 0;
    double lastPreviewStep = 0;
    double lastConfigLog = 0;
    // A change of sound settings is in effect but its log line was held back.
    bool pendingConfigLog = false;
    double lastStats = 0;
    std::uint64_t lastHeartbeat = 0;
    bool firstHeartbeat = true;
};

// How a pass ended: on to the next after a pause, at once after a watchdog strike, or the loop's
// end.
enum class PassEnd { next, strike, off, error };

std::string configLine(const Config& config)
{
    return std::string("config: bgfx=") + (config.bgfx() ? "true" : "false") + " " + describe(config);
}

std::string pidText(const std::optional<SpeakerBinding>& binding)
{
    return binding ? std::to_string(binding->pid) : "none";
}

std::string peak(const std::atomic<float>& meter)
{
    return formatted("%.3f", meter.load(std::memory_order_relaxed));
}

// Owns the engine and everything that feeds it. The paths, seams and progress are held by
// reference, so they must outlive the loop.
class Loop {
public:
    Loop(const TapPaths& paths, const RunSeams& seams, ControlProgress& progress)
        : m_paths(paths)
        , m_seams(seams)
        , m_clock(seams.clock)
        , m_progress(progress)
        , m_shared(progress)
        , m_engine(seams.makeEngine(m_shared, m_slot, [this](const std::string& line) { log(line); }))
        , m_preview(m_slot, [dir = paths.here](const std::string& id, double rate) { return loadPreviewClip(dir, id, rate); })
        , m_search{paths.here, seams.processObject, seams.clock.mono}
        , m_discovery([search = m_search](std::uint64_t deadline) { return speakerFromFile(search, deadline); },
                      [search = m_search](std::uint64_t deadline) { return scanForSpeaker(search, deadline); },
                      Second, 750'000'000, seams.clock.mono, seams.post)
        , m_permissionProbe("permission", seams.clock.mono, seams.post)
        , m_voiceDevice(VoiceDeviceBudget, seams.clock.mono,
                        [engine = m_engine.get()](const std::string& device, std::uint32_t out) {
                            return voiceElsewhere(device, out, [engine] { return engine->devices(); });
                        },
                        seams.post)
    {
    }

    // Must run before the first pass, so that the first build finds the settings and the tap's own
    // process object in place.
    void start()
    {
        const double now = m_clock.wall();
        LinkedFiles linked;
        m_state.config = loadConfig(m_paths.here, now, &linked);
        apply(m_state.config, m_shared);
        m_state.ownObject = m_seams.processObject ? m_seams.processObject(::getpid()) : 0;
        log("run: pid=" + std::to_string(::getpid()) + " process object " + std::to_string(m_state.ownObject)
            + "; config bgfx=" + (m_state.config.bgfx() ? "true " : "false ") + describe(m_state.config));
        m_links.note(m_paths.log(), linked);
        m_state.lastStats = now;
    }

    PassEnd pass()
    {
        const double now = m_clock.wall();
        const std::uint64_t mono = m_clock.mono();
        // The stop file is looked at before anything else, so a pass that finds it builds nothing.
        if (exists(m_paths.stop()))
            return PassEnd::off;
        const bool speaking = exists(m_paths.speaking());
        if (now - m_state.lastReload > 0.25)
            reload(now);
        if (now - m_state.lastPreviewStep > 0.1)
            stepPreview(now, mono, speaking);
        // The speaker comes before the engine, so a build in this pass already excludes the
        // process known by now.
        followSpeaker(mono);
        askPermission(now, mono);
        if (m_state.config.bgfx() && m_state.permitted) {
            // A strike or an error leaves the pass here, without a heartbeat or a progress mark.
            if (const std::optional<PassEnd> end = keepEngine(now))
                return *end;
        }
        // This needs the engine's final state for the pass, since closing depends on what is
        // running and excluded.
        decideClosing(speaking);
        if (now - m_state.lastStats > 300)
            logStats(now);
        // The flag makes the first heartbeat due whatever the monotonic clock reads; later ones
        // come at least half a second apart.
        if (m_state.firstHeartbeat || mono - m_state.lastHeartbeat >= Second / 2) {
            m_state.firstHeartbeat = false;
            m_state.lastHeartbeat = mono;
            writeHeart(m_paths.heart(), heartbeat(now));
        }
        // Tells the watchdog that the pass is done and the rendering whether to duck. The clock is
        // read again because the pass itself, a build above all, takes time.
        m_progress.complete(m_clock.mono(), m_state.closed);
        return PassEnd::next;
    }

    void end(bool error)
    {
        // Ducking is withdrawn before the engine goes down.
        m_progress.complete(m_clock.mono(), false);
        m_engine->teardown("stopping");
        // A last heartbeat with live false and a time of 0 replaces the previous one, which would
        // otherwise look like that of a running tap for a while.
        writeHeart(m_paths.heart(), QJsonObject{{u"pid"_s, ::getpid()},
                                                {u"ts"_s, 0},
                                                {u"live"_s, false},
                                                {u"build_revision"_s, QString::fromUtf8(buildRevision())}});
        if (quit.load() != 0)
            log("run: stopped (signal)");
        else if (error)
            log("run: exiting with error");
        else
            log("run: stopped (off)");
    }

private:
    void log(const std::string& line) { ::log(m_paths.log(), line); }

    void reload(double now)
    {
        m_state.lastReload = now;
        LinkedFiles linked;
        Config config = loadConfig(m_paths.here, now, &linked);
        m_links.note(m_paths.log(), linked);
        if (config == m_state.config) {
            // The held-back line is written by the first reload that finds the settings at rest
            // more than 2 s after the last line.
            if (m_state.pendingConfigLog && now - m_state.lastConfigLog > 2.0)
                logConfig(config, now);
        } else {
            // With the old sound put into a copy of the new settings, equality means that nothing
            // but the sound changed.
            Config soundless = config;
            soundless.sound = m_state.config.sound;
            // A slider being dragged changes the draft every tenth of a second: at most a line per 2 s.
            if (soundless == m_state.config && now - m_state.lastConfigLog <= 2.0)
                m_state.pendingConfigLog = true;
            else
                logConfig(config, now);
            // The room's feedback is fixed for a build.
            if (config.room != m_state.config.room && m_engine->running()) {
                // keepEngine builds again later in this pass with the new room, provided bgfx is
                // on and permission was given.
                m_engine->teardown("room changed");
                outputChanged.store(true);
            }
            apply(config, m_shared);
            m_state.config = std::move(config);
        }
        // With bgfx off the pass skips keepEngine, so the engine has to be taken down here.
        if (!m_state.config.bgfx() && m_engine->running())
            m_engine->teardown("bgfx off in config");
    }

    void logConfig(const Config& config, double now)
    {
        log(configLine(config));
        m_state.pendingConfigLog = false;
        m_state.lastConfigLog = now;
    }

    void stepPreview(double now, std::uint64_t mono, bool speaking)
    {
        m_state.lastPreviewStep = now;
        // Generation 0 tells the preview that no engine is running.
        const int generation = m_engine->running() ? m_engine->generation : 0;
        const std::optional<PreviewRequest> request = readPreviewRequest(m_paths.here);
        bool elsewhere = false;
        const std::string& device = m_state.config.outputDevice;
        // The device question is asked only for a new request while nothing plays and only if the
        // settings name a voice device; otherwise the voice counts as not elsewhere.
        if (request && !m_preview.playing() && m_preview.isNew(*request) && !device.empty()) {
            const auto [answer, line] = m_voiceDevice.check({request->id, device, m_engine->outID}, mono);
            if (line)
                log(*line);
            // Without an answer yet the step is skipped, so the request stays new and is looked at
            // again about a tenth of a second later.
            if (!answer.decided)
                return;
            elsewhere = answer.elsewhere;
        }
        if (const std::optional<std::string> line =
                m_preview.step(request, now, generation, m_engine->sr, speaking, elsewhere))
            log(*line);
    }

    void followSpeaker(std::uint64_t mono)
    {
        const std::optional<SpeakerBinding> binding = m_discovery.poll(mono);
        // Both fields are compared, so a known pid that gains or loses its process object counts
        // as a change too.
        if (binding == m_state.binding)
            return;
        const std::string object = binding && binding->object != 0
            ? "process object " + std::to_string(binding->object)
            : std::string("not an audio client yet");
        log("speaker: pid " + pidText(binding) + " (" + object + "), was " + pidText(m_state.binding));
        m_state.binding = binding;
        // With no engine there is nothing to update; the next build takes its exclusions from the
        // binding just stored.
        if (!m_engine->running())
            return;
        const std::vector<std::uint32_t> exclude = excludedProcesses(m_state.ownObject, binding);
        // The running engine is changed in place if it can be. If it refuses, it is torn down and
        // keepEngine builds a new one with the right exclusions in the same pass.
        if (exclude != m_engine->excluded && !m_engine->updateExclusion(exclude)) {
            // The voice must never stay in the tapped mix.
            m_engine->teardown("rebuilding for new exclusion");
            outputChanged.store(true);
            return;
        }
        log("tap: now excludes " + processList(m_engine->excluded));
    }

    void askPermission(double now, std::uint64_t mono)
    {
        const ProbeResult<Permission> result = m_permissionProbe.poll(mono, PermissionBudget);
        // A question that outlives its budget changes only the reported permission, and a new one
        // may start in this same pass.
        if (result.kind == ProbeResult<Permission>::expired) {
            m_state.permission = Permission::unknown;
        } else if (result.kind == ProbeResult<Permission>::ready) {
            log(std::string("permission: ") + permissionName(*result.value));
            m_state.permission = *result.value;
            // "unknown" is a sound server that took no connection: a build could only fail, so the
            // loop stays idle and asks again in 30 s.
            m_state.permitted = *result.value == Permission::granted;
            // The wait counts from the answer: asked at 100 s and refused at 102 s, the question
            // is repeated after 132 s.
            m_state.lastPermissionProbe = now;
        }
        // Nobody is asked on Linux: the permission stays "unknown" while the probe connects, as
        // "pending" would tell the application that the user is being asked.
        if (m_state.config.bgfx() && !m_state.permitted && now - m_state.lastPermissionProbe > 30
            && m_permissionProbe.start(mono, [check = m_seams.serverCheck] { return permissionProbeBody(check); }))
            m_state.lastPermissionProbe = now;
    }

    // Keeps the engine built on the default output with its callbacks coming; a strike or a failed
    // build ends the pass.
    std::optional<PassEnd> keepEngine(double now)
    {
        // The output check only tears down, so a changed output falls through to the build below
        // within the same pass.
        if (m_engine->running())
            checkOutput(now);
        if (!m_engine->running()) {
            // Cleared before the build, so that an output change during the build sets it again
            // and the next pass sees it.
            outputChanged.store(false);
            // The count is taken before the build as well, so a callback that arrives while the
            // build is still going on counts as the first one.
            m_state.lastCalls = m_shared.calls.load(std::memory_order_relaxed);
            try {
                m_engine->build(excludedProcesses(m_state.ownObject, m_state.binding), m_state.config.room);
            } catch (const EngineError& error) {
                log("error: " + error.description());
                // A build that failed halfway may have left parts standing, so they are taken down
                // before the loop ends.
                m_engine->teardown("error");
                return PassEnd::error;
            }
            m_state.lastCheck = now;
            m_state.awaitingFirstCallback = true;
        }
        return watchCallbacks(now);
    }

    // Tears the engine down when it no longer fits the default output. A missing output counts as
    // a change and is logged as "none".
    void checkOutput(double now)
    {
        const std::optional<OutputDevice> output = m_engine->defaultOutput();
        const bool sameDevice = !outputChanged.load() && output && output->id == m_engine->outID;
        // A rate not read, or not the engine's, gets a second before it counts.
        if (sameDevice && ((output->rate > 0 && output->rate == m_engine->sr) || now - m_state.lastCheck <= 1))
            return;
        const std::string name = quotedText(output ? output->name : std::string("none"));
        m_engine->teardown(sameDevice ? "sample rate changed on " + name : "output changed to " + name);
    }

    // After a build or restart the first callback has 3 s to come and is noticed on the pass that
    // sees it. From then on the count is compared about every 2 s: if it was 500 at 100.0 s and is
    // still 500 on the first pass after 102.0 s, that is a strike, while 501 starts a new wait.
    std::optional<PassEnd> watchCallbacks(double now)
    {
        const std::uint64_t calls = m_shared.calls.load(std::memory_order_relaxed);
        const bool moved = calls != m_state.lastCalls;
        const double since = now - m_state.lastCheck;
        if (m_state.awaitingFirstCallback) {
            if (moved) {
                log("first audio callback " + formatted("%.2f", since) + "s after start");
                noteProgress(now, calls);
            } else if (since > 3) {
                return strike(3, now);
            }
        } else if (since > 2) {
            if (!moved)
                return strike(2, now);
            noteProgress(now, calls);
        }
        return std::nullopt;
    }

    void noteProgress(double now, std::uint64_t calls)
    {
        m_state.lastCheck = now;
        m_state.awaitingFirstCallback = false;
        m_state.strikes = 0;
        m_state.lastCalls = calls;
    }

    // Escalates with each stall in a row: the first tries a restart of the capture, later ones
    // tear the engine down for a rebuild, and the fourth ends the loop with an error. Callbacks
    // that stop for good and never return lead there about 11 s after the last progress: 2 s to
    // the first strike and 3 s to each of the next three.
    PassEnd strike(int seconds, double now)
    {
        ++m_state.strikes;
        const std::string what = "watchdog: no audio callbacks for " + std::to_string(seconds) + "s, streams "
            + (m_engine->ioRunning() ? "running" : "not running") + " (strike " + std::to_string(m_state.strikes) + "); ";
        if (m_state.strikes == 1 && m_engine->kick()) {
            log(what + "restarted the capture");
            // The new wait starts here, with the longer limit for a first callback. The stored
            // count needs no update, as a strike means that it has not moved.
            m_state.lastCheck = now;
            m_state.awaitingFirstCallback = true;
            return PassEnd::strike;
        }
        log(what + "rebuilding");
        m_engine->teardown("stalled");
        // A restart and two rebuilds did not bring the callbacks back.
        return m_state.strikes >= 4 ? PassEnd::error : PassEnd::strike;
    }

    // Closes the mix only while the speaking flag exists, the engine runs and the speaker's
    // process object is known and excluded from the capture.
    void decideClosing(bool speaking)
    {
        const std::optional<SpeakerBinding>& binding = m_state.binding;
        const std::vector<std::uint32_t>& excluded = m_engine->excluded;
        // Her own voice is not in the tapped mix, so closing the mix never muffles her.
        const bool condition = binding && speaking && m_engine->running() && binding->object != 0
            && std::find(excluded.begin(), excluded.end(), binding->object) != excluded.end();
        // Only a change gets past this point, so the log has one line per closing or opening
        // rather than one per pass.
        if (condition == m_state.closed)
            return;
        if (condition) {
            log("flag on: closing (music peak in " + peak(m_shared.peakIn) + ", out " + peak(m_shared.peakOut)
                + " since last change)");
        } else {
            log("flag off: easing back (in " + peak(m_shared.peakIn) + ", out " + peak(m_shared.peakOut)
                + " while closed, amt " + formatted("%.2f", m_shared.amt.load(std::memory_order_relaxed)) + ")");
        }
        // Starting the peaks afresh makes the next line report the span since this change, or
        // since the last statistics if those came later.
        resetPeaks();
        m_state.closed = condition;
    }

    // Besides reporting, this resets the peaks, so a loud moment does not show up in later lines.
    void logStats(double now)
    {
        log("stats: callbacks=" + std::to_string(m_shared.calls.load(std::memory_order_relaxed)) + " peak in="
            + peak(m_shared.peakIn) + " out=" + peak(m_shared.peakOut) + " running="
            + (m_engine->running() ? "true" : "false")
            + " underruns=" + std::to_string(m_engine->underruns.load(std::memory_order_relaxed)));
        resetPeaks();
        m_state.lastStats = now;
    }

    void resetPeaks()
    {
        m_shared.peakIn.store(0, std::memory_order_relaxed);
        m_shared.peakOut.store(0, std::memory_order_relaxed);
    }

    // The "speaking" entry is the closing decision, not the flag file: while the speaker is not
    // excluded it stays false even if the flag exists.
    QJsonObject heartbeat(double now) const
    {
        QJsonArray excluded;
        for (const std::uint32_t object : m_engine->excluded)
            excluded.append(qint64(object));
        return QJsonObject{
            {u"pid"_s, ::getpid()},
            {u"ts"_s, now},
            {u"live"_s, m_engine->running()},
            {u"device"_s, QString::fromStdString(m_engine->outName)},
            {u"sample_rate"_s, m_engine->sr},
            {u"speaking"_s, m_state.closed},
            {u"amount"_s, m_shared.amt.load(std::memory_order_relaxed)},
            {u"excluded"_s, excluded},
            {u"speaker_pid"_s, m_state.binding ? m_state.binding->pid : 0},
            {u"bgfx"_s, m_state.config.bgfx()},
            {u"permission"_s, QString::fromUtf8(permissionName(m_state.permission))},
            {u"callbacks"_s, qint64(m_shared.calls.load(std::memory_order_relaxed))},
            {u"sound"_s, soundBeat(m_state.config)},
            {u"preview"_s, m_preview.state()},
            {u"build_revision"_s, QString::fromUtf8(buildRevision())},
        };
    }

    // Members are built in this order and destroyed in reverse. The shared state and the slot come
    // before the engine, which is given both, and the engine comes before the voice device check,
    // whose lookup holds a plain pointer to it.
    const TapPaths& m_paths;
    const RunSeams& m_seams;
    const LoopClock& m_clock;
    ControlProgress& m_progress;
    Shared m_shared;
    PreviewSlot m_slot;
    std::unique_ptr<Engine> m_engine;
    PreviewController m_preview;
    SpeakerSearch m_search;
    SpeakerDiscovery m_discovery;
    BackgroundProbe<Permission> m_permissionProbe;
    VoiceDeviceCheck m_voiceDevice;
    LinkNotes m_links;
    LoopState m_state;
};

}  // namespace

LoopClock LoopClock::system()
{
    return LoopClock{wallNow, monotonicNow, [](std::chrono::nanoseconds pause) { std::this_thread::sleep_for(pause); }};
}

// Returns the process's exit code. A stop file that already exists ends the run before the sound
// server is touched.
int run(const TapPaths& paths, const RunSeams& seams)
{
    if (exists(paths.stop()))
        return 0;
    // What a tap that died left on the sound server goes first.
    if (seams.sweepLeftovers)
        seams.sweepLeftovers(SweepLimit);
    // The watchdog made from this is declared before the loop and so destroyed after it, which
    // keeps the loop's construction, its start and its final teardown under the same 5 s limit.
    ControlProgress progress(seams.clock.mono());
    const std::string stop = paths.stop();
    // A loop that hangs for 5 s ends the process on the spot; the unit's ExecStopPost sweeps what it
    // leaves and the service manager starts it anew.
    const ControlWatchdog watchdog(progress, 5 * Second, Second / 4,
                                   [stop] { ::_exit(watchdogExitStatus(quit.load() != 0, stop)); });
    // Installed before the loop is made, so a signal during the first build is noticed at the next
    // test of quit and the engine is still taken down in order.
    installSignalHandlers();
    Loop loop(paths, seams, progress);
    loop.start();
    PassEnd end = PassEnd::next;
    while (quit.load() == 0) {
        end = loop.pass();
        if (end == PassEnd::off || end == PassEnd::error)
            break;
        // A strike goes straight into the next pass, so the rebuild is not delayed by the pause.
        if (end == PassEnd::next)
            seams.clock.sleep(std::chrono::milliseconds(20));
    }
    const bool error = end == PassEnd::error;
    loop.end(error);
    // A requested stop gives 0 even if the loop ended with an error; 1 is left for errors that
    // nobody's stop request accompanies.
    if (quit.load() != 0 || exists(stop))
        return 0;
    return error ? 1 : 0;
}
