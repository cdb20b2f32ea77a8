#include "TapRun.h"

#include "Config.h"
#include "ControlProgress.h"
#include "DSP.h"
#include "TapLog.h"
#include "TapPaths.h"
#include "TapSignals.h"
#include "TapStatus.h"
#include "Targets.h"

#include <QJsonArray>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint64_t Second = 1'000'000'000;
constexpr std::uint64_t PermissionBudget = 610 * Second;

// Logs the configuration files newly found to be links, once until they change.
class LinkNotes {
public:
    void note(const std::string& logPath, const LinkedFiles& linked)
    {
        for (const std::string& name : linked) {
            if (std::find(m_logged.begin(), m_logged.end(), name) == m_logged.end())
                log(logPath, "config: " + name + " is a symbolic link; ignored");
        }
        m_logged = linked;
    }

private:
    LinkedFiles m_logged;
};

// The loop's state between passes.
struct LoopState {
    Config config;
    std::optional<SpeakerBinding> binding;
    bool permitted = false;
    Permission permission = Permission::unknown;
    double lastPermissionProbe = 0;
    double lastReload = 0;
    double lastConfigLog = 0;
    bool pendingConfigLog = false;
    std::uint64_t lastHeartbeat = 0;
    bool firstHeartbeat = true;
};

std::string configLine(const Config& config)
{
    return std::string("config: bgfx=") + (config.bgfx() ? "true" : "false") + " " + describe(config);
}

std::string pidText(const std::optional<SpeakerBinding>& binding)
{
    return binding ? std::to_string(binding->pid) : "none";
}

class Loop {
public:
    Loop(const TapPaths& paths, const RunSeams& seams, ControlProgress& progress)
        : m_paths(paths)
        , m_seams(seams)
        , m_progress(progress)
        , m_shared(progress)
        , m_search{paths.here, seams.processObject}
        , m_discovery([search = m_search](std::uint64_t deadline) { return speakerFromFile(search, deadline); },
                      [search = m_search](std::uint64_t deadline) { return scanForSpeaker(search, deadline); })
        , m_permissionProbe("permission")
    {
    }

    void start()
    {
        LinkedFiles linked;
        m_state.config = loadConfig(m_paths.here, wallNow(), &linked);
        apply(m_state.config, m_shared);
        const std::uint32_t own = m_seams.processObject ? m_seams.processObject(::getpid()) : 0;
        log("run: pid=" + std::to_string(::getpid()) + " process object " + std::to_string(own) + "; config bgfx="
            + (m_state.config.bgfx() ? "true " : "false ") + describe(m_state.config));
        m_links.note(m_paths.log(), linked);
    }

    // One pass; false once the stop marker is there.
    bool pass()
    {
        if (exists(m_paths.stop()))
            return false;
        const double now = wallNow();
        const std::uint64_t mono = monotonicNow();
        if (now - m_state.lastReload > 0.25)
            reload(now);
        followSpeaker(mono);
        askPermission(now, mono);
        if (m_state.firstHeartbeat || mono - m_state.lastHeartbeat >= Second / 2) {
            m_state.firstHeartbeat = false;
            m_state.lastHeartbeat = mono;
            writeHeart(m_paths.heart(), heartbeat(now));
        }
        m_progress.complete(monotonicNow(), false);
        return true;
    }

    void end(const char* cause)
    {
        m_progress.complete(monotonicNow(), false);
        writeHeart(m_paths.heart(), QJsonObject{{u"pid"_s, ::getpid()},
                                                {u"ts"_s, 0},
                                                {u"live"_s, false},
                                                {u"build_revision"_s, QString::fromUtf8(buildRevision())}});
        log(std::string("run: stopped (") + cause + ")");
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
            if (m_state.pendingConfigLog && now - m_state.lastConfigLog > 2.0)
                logConfig(config, now);
            return;
        }
        Config soundless = config;
        soundless.sound = m_state.config.sound;
        // A slider being dragged changes the draft every tenth of a second: at most a line per 2 s.
        if (soundless == m_state.config && now - m_state.lastConfigLog <= 2.0)
            m_state.pendingConfigLog = true;
        else
            logConfig(config, now);
        apply(config, m_shared);
        m_state.config = std::move(config);
    }

    void logConfig(const Config& config, double now)
    {
        log(configLine(config));
        m_state.pendingConfigLog = false;
        m_state.lastConfigLog = now;
    }

    void followSpeaker(std::uint64_t mono)
    {
        const std::optional<SpeakerBinding> binding = m_discovery.poll(mono);
        if (binding == m_state.binding)
            return;
        const std::string object = binding && binding->object != 0
            ? "process object " + std::to_string(binding->object)
            : std::string("not an audio client yet");
        log("speaker: pid " + pidText(binding) + " (" + object + "), was " + pidText(m_state.binding));
        m_state.binding = binding;
    }

    void askPermission(double now, std::uint64_t mono)
    {
        const ProbeResult<Permission> result = m_permissionProbe.poll(mono, PermissionBudget);
        if (result.kind == ProbeResult<Permission>::expired) {
            m_state.permission = Permission::unknown;
        } else if (result.kind == ProbeResult<Permission>::ready) {
            log(std::string("permission: ") + permissionName(*result.value));
            m_state.permission = *result.value;
            m_state.permitted = *result.value != Permission::denied;
            m_state.lastPermissionProbe = now;
        }
        if (m_state.config.bgfx() && !m_state.permitted && now - m_state.lastPermissionProbe > 30
            && m_permissionProbe.start(mono, [check = m_seams.serverCheck] { return permissionProbeBody(check); }))
            m_state.lastPermissionProbe = now;
    }

    QJsonObject heartbeat(double now) const
    {
        return QJsonObject{
            {u"pid"_s, ::getpid()},
            {u"ts"_s, now},
            {u"live"_s, false},
            {u"device"_s, QString()},
            {u"sample_rate"_s, 0},
            {u"speaking"_s, false},
            {u"amount"_s, m_shared.amt.load(std::memory_order_relaxed)},
            {u"excluded"_s, QJsonArray()},
            {u"speaker_pid"_s, m_state.binding ? m_state.binding->pid : 0},
            {u"bgfx"_s, m_state.config.bgfx()},
            {u"permission"_s, QString::fromUtf8(permissionName(m_state.permission))},
            {u"callbacks"_s, qint64(m_shared.calls.load(std::memory_order_relaxed))},
            {u"sound"_s, soundBeat(m_state.config)},
            {u"preview"_s, QJsonObject()},
            {u"build_revision"_s, QString::fromUtf8(buildRevision())},
        };
    }

    const TapPaths& m_paths;
    const RunSeams& m_seams;
    ControlProgress& m_progress;
    Shared m_shared;
    SpeakerSearch m_search;
    SpeakerDiscovery m_discovery;
    BackgroundProbe<Permission> m_permissionProbe;
    LinkNotes m_links;
    LoopState m_state;
};

}  // namespace

int run(const TapPaths& paths, const RunSeams& seams)
{
    if (exists(paths.stop()))
        return 0;
    ControlProgress progress;
    const std::string stop = paths.stop();
    // A loop that hangs for 5 s ends the process on the spot; launchd's stand-in starts it anew.
    const ControlWatchdog watchdog(progress, 5 * Second, Second / 4,
                                   [stop] { ::_exit(watchdogExitStatus(quit.load() != 0, stop)); });
    installSignalHandlers();
    Loop loop(paths, seams, progress);
    loop.start();
    const char* cause = "signal";
    while (quit.load() == 0) {
        if (!loop.pass()) {
            cause = "off";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    loop.end(quit.load() != 0 ? "signal" : cause);
    return 0;
}
