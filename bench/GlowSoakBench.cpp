// The playback glow of every surface that runs a meter loop, soaked while the persona speaks on
// this computer: a synthetic meter block is written into a temporary speaker root at 25 Hz, and
// the panel, the strip and the floating panel each read it, step their own glow and draw it, for
// 60 s (or CORVANE_SOAK_SECONDS). The figure is the CPU the whole process spends, as a percentage
// of one core ("cpu_pct"), beside the anchor of the same run with the glow loops off, every surface
// given no meter folder ("anchor_pct"); the aim is that the loops add under 3 % ("glow_pct").
// Then the loops must not wake at all while nothing speaks ("silent_wakes") or while the
// surfaces are off screen ("offscreen_wakes"), each watched for 2 s.
//
// Each surface is one factory in `Surfaces` below; another surface with a meter loop joins the
// soak with one more entry there.

#include "BenchHubModel.h"

#include "attention/MacAttentionModel.h"
#include "design/MacAppearancePreferences.h"
#include "design/MacApplicationAppearance.h"
#include "live/MacHubModel.h"
#include "live/MacLocalPlayback.h"
#include "panelroot/MacPanelRoot.h"
#include "platform/SystemClock.h"
#include "platform/TimerSleeper.h"
#include "platform/UserDefaults.h"
#include "shell/MacPanelState.h"
#include "speaker/MacGlowVisualModel.h"
#include "strip/MacFloatingLiveView.h"
#include "strip/MacFloatingModel.h"
#include "strip/MacFloatingPrefs.h"
#include "strip/MacStripLiveView.h"
#include "strip/MacStripModel.h"
#include "support/FakeAppearanceSource.h"
#include "support/PlaybackMeterFile.h"
#include "support/TestHub.h"
#include "talk/MacPushToTalk.h"
#include "threads/MacThreadsModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "GlowSoakBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Real sleeps, counted: every pause a meter loop takes is one wake-up after it.
class CountingSleeper final : public Sleeper {
public:
    QCoro::Task<> sleep(Seconds duration, CancelToken token) override
    {
        ++sleeps;
        return m_sleeper.sleep(duration, std::move(token));
    }

    int sleeps = 0;

private:
    TimerSleeper m_sleeper;
};

// This computer ("desk") is the hub's speaker; its speaker agent plays from a temporary root.
struct SpeakingHere {
    SpeakingHere() : defaults(folder.filePath(u"defaults.ini"_s))
    {
        const QString root = agentRoot();
        QDir().mkpath(root);
        ::chmod(QFile::encodeName(root).constData(), 0700);
        QDir().mkpath(folder.filePath(u".config/systemd/user"_s));
        QFile unit(folder.filePath(u".config/systemd/user/corvane-speaker.service"_s));
        unit.open(QIODevice::WriteOnly);
        const QByteArray path = QFile::encodeName(root);
        unit.write("[Service]\nExecStart=" + path + "/.venv/bin/python " + path + "/speaker.py run\n");
        unit.close();
        hub.on("GET", u"/v1/state"_s).reply(HubReply::json(state()));
        hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray{}}}));
        hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream());
        model = std::make_unique<MacHubModel>(benchhub::services(defaults, hubClock));
        QCoro::waitFor(model->pair(Pairing(hub.baseUrl().toString(), u"bench-token"_s)));
        threads = std::make_unique<MacThreadsModel>(*model);
        attention = std::make_unique<MacAttentionModel>(*model, hubClock);
        writeMeter();
        writer.setInterval(40);
        writer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&writer, &QTimer::timeout, &writer, [this] { writeMeter(); });
        writer.start();
    }

    static QJsonObject state()
    {
        const QJsonObject desk{{u"id"_s, u"desk"_s}, {u"name"_s, u"Desk"_s}, {u"platform"_s, u"linux"_s},
                               {u"online"_s, true}};
        return {{u"speaker"_s, u"desk"_s}, {u"you"_s, u"desk"_s}, {u"muted"_s, false},
                {u"devices"_s, QJsonArray{desk}}};
    }

    QString agentRoot() const { return folder.filePath(u"agent"_s); }

    // A fresh block whose bands move as a voice does, and the agent's heartbeat.
    void writeMeter()
    {
        const float band = float(0.55 + 0.45 * std::sin(0.7 * ++frames));
        PlaybackMeterFile::write(agentRoot(), {"Mirel", "The build is green again", band}, clock.uptime());
        // In place, as the agent does; emptying the file at every beat costs the file system more
        // than all the rest of the writing.
        QFile heartbeat(agentRoot() + u"/heartbeat"_s);
        heartbeat.open(QIODevice::ReadWrite);
        const QByteArray beat = QByteArray::number(SystemClock().wallSeconds(), 'f', 3);
        heartbeat.write(beat);
        if (heartbeat.size() != beat.size())
            heartbeat.resize(beat.size());
    }

    // The agent's state as the hub model reads it.
    void connect() { model->updateLocalPlayback(MacLocalPlayback::read(folder.path(), SystemClock().wallSeconds())); }

    void setSpeaking(bool speaking)
    {
        if (speaking) {
            writeMeter();
            writer.start();
        } else {
            writer.stop();
            QFile::remove(agentRoot() + u"/speaking"_s);
        }
        connect();
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    ManualClock hubClock;
    SystemClock clock;
    CountingSleeper sleeper;
    TestHub hub;
    std::unique_ptr<MacHubModel> model;
    MacPushToTalk talk{defaults, hubClock, hubClock};
    std::unique_ptr<MacThreadsModel> threads;
    std::unique_ptr<MacAttentionModel> attention;
    FakeAppearanceSource source{SystemAppearance{ColourScheme::dark}};
    MacApplicationAppearance system{source};
    MacAppearancePreferences appearance{defaults};
    QTimer writer;
    int frames = 0;
};

// A surface with a meter loop, shown on screen or taken off it.
struct Surface {
    std::shared_ptr<QObject> parts;
    std::function<void(bool onScreen)> setOnScreen;
};
using MeterRoot = std::function<std::optional<QString>()>;
using SurfaceFactory = Surface (*)(SpeakingHere& here, MeterRoot meterRoot);

Surface panel(SpeakingHere& here, MeterRoot meterRoot)
{
    struct Parts : QObject {
        MacPanelState state;
        MacGlowVisualModel glow;
        std::unique_ptr<MacPanelRoot> root;
        explicit Parts(SpeakingHere& here) : state(MacPanelPage::home, here.hubClock, here.hubClock) {}
    };
    auto parts = std::make_shared<Parts>(here);
    MacPanelRoot::Options options;
    options.meterRoot = std::move(meterRoot);
    parts->root = std::make_unique<MacPanelRoot>(
        MacPanelRoot::Models{*here.model, here.talk, parts->state, *here.threads, *here.attention},
        MacPanelRoot::Services{here.appearance, here.system, here.clock, here.sleeper}, parts->glow,
        std::move(options));
    parts->root->resize(408, 560);
    parts->root->show();
    Parts* shown = parts.get();
    return {parts, [shown](bool onScreen) { shown->state.setVisible(onScreen); }};
}

Surface strip(SpeakingHere& here, MeterRoot meterRoot)
{
    struct Parts : QObject {
        MacStripModel model;
        std::unique_ptr<MacStripLiveView> view;
    };
    auto parts = std::make_shared<Parts>();
    MacStripLiveView::Inputs inputs;
    inputs.meterRoot = std::move(meterRoot);
    parts->view = std::make_unique<MacStripLiveView>(MacStripLiveView::Models{*here.model, here.talk, parts->model},
                                                     MacStripLiveView::Services{here.clock, here.sleeper},
                                                     std::move(inputs), std::make_unique<MacGlowVisualModel>());
    parts->view->resize(parts->view->sizeHint());
    parts->view->show();
    Parts* shown = parts.get();
    return {parts, [shown](bool onScreen) { shown->model.setOnScreen(onScreen); }};
}

Surface floatingPanel(SpeakingHere& here, MeterRoot meterRoot)
{
    struct Parts : QObject {
        MacFloatingPrefs prefs;
        MacFloatingModel model;
        std::unique_ptr<MacFloatingLiveView> view;
        explicit Parts(SpeakingHere& here) : prefs(here.defaults) {}
    };
    auto parts = std::make_shared<Parts>(here);
    MacFloatingLiveView::Services services{here.clock, here.sleeper};
    services.meterRoot = std::move(meterRoot);
    parts->view = std::make_unique<MacFloatingLiveView>(
        MacFloatingLiveView::Models{*here.model, here.talk, parts->prefs, parts->model}, std::move(services),
        [](const MacFloatingContent::Targets&) {});
    parts->view->resize(parts->view->sizeHint());
    parts->view->show();
    Parts* shown = parts.get();
    return {parts, [shown](bool onScreen) { shown->model.setOnScreen(onScreen); }};
}

const SurfaceFactory Surfaces[] = {panel, strip, floatingPanel};

std::vector<Surface> makeSurfaces(SpeakingHere& here, const MeterRoot& meterRoot)
{
    std::vector<Surface> made;
    for (const SurfaceFactory factory : Surfaces) {
        made.push_back(factory(here, meterRoot));
        made.back().setOnScreen(true);
    }
    return made;
}

// The process's CPU over `seconds` of the run, as a percentage of one core.
double cpuPercent(double seconds)
{
    QElapsedTimer wall;
    const double before = processSeconds();
    wall.start();
    runFor(seconds);
    return 100 * (processSeconds() - before) / (double(wall.nsecsElapsed()) * 1e-9);
}

void soak(benchmark::State& state)
{
    application();
    const double seconds = qEnvironmentVariableIsSet("CORVANE_SOAK_SECONDS")
        ? qEnvironmentVariable("CORVANE_SOAK_SECONDS").toDouble()
        : 60;
    for (auto _ : state) {
        SpeakingHere here;
        // The hub model's own first look at this computer's agent (in the real home) comes back
        // after pairing; the temporary agent's reading replaces it.
        runFor(0.5);
        here.connect();
        double withGlow = 0;
        double anchor = 0;
        {
            const std::vector<Surface> loopsOff = makeSurfaces(here, [] { return std::optional<QString>(); });
            runFor(1);
            anchor = cpuPercent(seconds);
        }
        const QString root = here.agentRoot();
        const std::vector<Surface> surfaces = makeSurfaces(here, [root] { return std::optional(root); });
        runFor(1);
        const int sleepsBefore = here.sleeper.sleeps;
        withGlow = cpuPercent(seconds);
        // About 25 a second for each surface while the voice is heard.
        state.counters["steps_per_s"] = (here.sleeper.sleeps - sleepsBefore) / seconds;

        here.setSpeaking(false);
        runFor(0.5);
        int before = here.sleeper.sleeps;
        runFor(2);
        state.counters["silent_wakes"] = here.sleeper.sleeps - before;

        here.setSpeaking(true);
        for (const Surface& surface : surfaces)
            surface.setOnScreen(false);
        runFor(0.5);
        before = here.sleeper.sleeps;
        runFor(2);
        state.counters["offscreen_wakes"] = here.sleeper.sleeps - before;

        state.counters["cpu_pct"] = withGlow;
        state.counters["anchor_pct"] = anchor;
        state.counters["glow_pct"] = withGlow - anchor;
    }
}

}  // namespace

BENCHMARK(soak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
