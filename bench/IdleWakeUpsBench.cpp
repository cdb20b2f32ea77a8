// How often the application wakes while nothing happens, beside a bare Qt tray application built
// the same way. Each program runs as its own process on the desktop this benchmark runs in (run it
// through scripts/headless); the wake-ups of every thread of the process are counted over the span
// from /proc/<pid>/task/*/status, once with the panel hidden and once shown. A wake-up is a
// voluntary switch: the thread slept and something woke it. The involuntary ones (a thread taken
// off the processor while it ran) are printed beside them but not counted: they grow with the load
// of the machine, not with what the application does, and would make the figure of a busy machine
// differ from a quiet one's. The application is paired with a local hub that sends a keep-alive
// comment as an idle hub does and answers the polls; the hub requests of each span are printed
// beside the wake-ups, since they are the only wake-ups a hidden application should have.
// CORVANE_IDLE_SPAN sets the span in seconds (60 unless set).

#include "AppProcess.h"

#include "hub/MacPairingPersistence.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/SystemClock.h"
#include "platform/UserDefaults.h"
#include "support/DemoHubState.h"
#include "support/DesktopBootstrapFile.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/TaskRunner.h"
#include "support/TestHub.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// An idle hub still writes to its event stream now and then, so that nothing on the way ends it.
constexpr auto KeepAliveEvery = 15s;
// How long a process is left to finish starting (first reads, first paint) before counting.
constexpr auto Settle = 5s;
constexpr auto SampleEvery = 200ms;
constexpr double ShownGoalPerSecond = 5;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "IdleWakeUpsBench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");  // this process draws nothing; the programs it runs do
    static QApplication app(argc, argv);
    return app;
}

std::chrono::seconds span()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("CORVANE_IDLE_SPAN", &ok);
    return std::chrono::seconds(ok && seconds > 0 ? seconds : 60);
}

void spinFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// The context switches of every thread a process had during a span. Threads are looked at every
// 200 ms, so one that starts during the span counts from its start and one that ends keeps what it
// had at the last look.
struct Wakes {
    struct Thread {
        QString name;
        qint64 first = 0;
        qint64 last = 0;
        qint64 firstPreempted = 0;
        qint64 lastPreempted = 0;
    };

    std::map<QString, Thread> threads;  // by thread id
    double seconds = 0;

    qint64 total() const
    {
        qint64 sum = 0;
        for (const auto& [id, thread] : threads)
            sum += thread.last - thread.first;
        return sum;
    }
    qint64 preempted() const
    {
        qint64 sum = 0;
        for (const auto& [id, thread] : threads)
            sum += thread.lastPreempted - thread.firstPreempted;
        return sum;
    }
    double perSecond() const { return seconds > 0 ? double(total()) / seconds : 0; }

    void look(qint64 pid, bool atStart)
    {
        const QString tasks = u"/proc/%1/task"_s.arg(pid);
        for (const QString& id : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile status(tasks + u'/' + id + u"/status"_s);
            if (!status.open(QIODevice::ReadOnly))
                continue;  // it ended meanwhile
            qint64 switches = 0;
            qint64 preempted = 0;
            QString name;
            for (const QByteArray& line : status.readAll().split('\n')) {
                const auto count = [&line] { return line.mid(line.indexOf(':') + 1).trimmed().toLongLong(); };
                if (line.startsWith("Name:"))
                    name = QString::fromUtf8(line.mid(5).trimmed());
                else if (line.startsWith("voluntary_ctxt_switches:"))
                    switches = count();
                else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                    preempted = count();
            }
            const auto entry = threads
                                   .try_emplace(id, Thread{name, atStart ? switches : 0, switches,
                                                           atStart ? preempted : 0, preempted})
                                   .first;
            entry->second.last = switches;
            entry->second.lastPreempted = preempted;
        }
    }

    void print(const char* label) const
    {
        std::fprintf(stderr, "%s: %lld wake-ups in %.0f s, %.2f a second (and %lld preempted)\n", label,
                     static_cast<long long>(total()), seconds, perSecond(), static_cast<long long>(preempted()));
        for (const auto& [id, thread] : threads) {
            const qint64 switches = thread.last - thread.first;
            if (switches > 0)
                std::fprintf(stderr, "    %-7s %-20s %6lld  %.2f/s\n", qPrintable(id), qPrintable(thread.name),
                             static_cast<long long>(switches), double(switches) / seconds);
        }
    }
};

Wakes countWakes(qint64 pid, std::chrono::seconds duration)
{
    Wakes wakes;
    wakes.look(pid, true);
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] { wakes.look(pid, false); });
    look.start(SampleEvery);
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
    wakes.look(pid, false);
    wakes.seconds = double(duration.count());
    return wakes;
}

// A program of the benchmark, ended with SIGTERM when it goes.
struct Program {
    explicit Program(const QString& home) { process.setProcessEnvironment(applicationEnvironment(home)); }
    ~Program()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }

    bool start(const QString& path, const QStringList& arguments = {})
    {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(path, arguments);
        return process.waitForStarted(5000);
    }

    QProcess process;
};

// The desktop's tray, so that the application starts with its panel hidden: a StatusNotifier host
// on the session bus when the desktop has none.
std::unique_ptr<FakeStatusNotifierWatcher> ensureTray()
{
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (bus && bus->isServiceRegistered(u"org.kde.StatusNotifierWatcher"_s))
        return nullptr;
    return std::make_unique<FakeStatusNotifierWatcher>();
}

void storePairing(const QUrl& hub, const QString& token, const QString& home)
{
    SecretServiceKeychain keychain;
    UserDefaults defaults(home + u"/bench-defaults.ini"_s);
    const SystemClock clock;
    MacPairingPersistence persistence(keychain, defaults, clock);
    runTask([&]() -> QCoro::Task<> { co_await persistence.store(Pairing(hub.toString(), token)); },
            RunLimits{.deadline = 10s});
}

void serveIdleHub(TestHub& hub, const QString& token)
{
    const QByteArray authorization = "Bearer " + token.toLatin1();
    const auto authorised = [authorization](const HubRequest& request) {
        return request.header("authorization") == authorization;
    };
    hub.on("GET", u"/v1/state"_s).when(authorised).reply(HubReply::json(demoHubState()));
    hub.on("GET", u"/v1/sessions"_s).when(authorised).reply(HubReply::json(QJsonObject{{u"sessions"_s, demoSessionCards()}}));
    hub.on("GET", u"/v1/events"_s).when(authorised).reply(HubReply::eventStream());
}

// How many times the bare application's wake-ups; one that never woke counts as waking once in
// the span, so the ratio is a lower bound then.
QString ratio(const Wakes& wakes, const Wakes& bare)
{
    const qint64 floor = std::max<qint64>(bare.total(), 1);
    return (bare.total() == 0 ? u"at least %1"_s : u"%1"_s).arg(double(wakes.total()) / double(floor), 0, 'f', 1);
}

// The four spans, in this order: the bare application hidden and with a window, then CorvaneMac
// with its panel hidden and shown.
void BM_IdleWakeUps(benchmark::State& state)
{
    application();
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("needs a desktop with a session bus and a keyring: run it through scripts/headless");
        return;
    }
    const std::chrono::seconds duration = span();
    for (auto _ : state) {
        QTemporaryDir home;
        TestHub hub;
        const QString token = DesktopBootstrapFile::randomToken();
        serveIdleHub(hub, token);
        QTimer keepAlive;
        QObject::connect(&keepAlive, &QTimer::timeout, [&hub] { hub.pushEvent(": keep-alive\n\n"); });
        keepAlive.start(KeepAliveEvery);
        const std::unique_ptr<FakeStatusNotifierWatcher> tray = ensureTray();

        Wakes bareHidden;
        Wakes bareShown;
        for (const bool window : {false, true}) {
            Program bare(home.path());
            if (!bare.start(QString::fromUtf8(CORVANE_BARE_TRAY_PATH), window ? QStringList{u"--window"_s} : QStringList())) {
                state.SkipWithError("the bare tray application did not start");
                return;
            }
            spinFor(Settle);
            (window ? bareShown : bareHidden) = countWakes(bare.process.processId(), duration);
        }

        clearStoredPairing();
        storePairing(hub.baseUrl(), token, home.path());
        Program app(home.path());
        if (!app.start(QString::fromUtf8(CORVANE_APP_PATH))
            || !TestHub::spinUntil([&] { return hub.openStreamCount() == 1; }, 20s)) {
            clearStoredPairing();
            state.SkipWithError("CorvaneMac did not connect to the hub");
            return;
        }
        spinFor(Settle);
        const qsizetype beforeHidden = hub.requests().size();
        const Wakes hidden = countWakes(app.process.processId(), duration);
        const qsizetype hiddenRequests = hub.requests().size() - beforeHidden;
        const bool wasHidden = visibleWindows(app.process.processId(), u"Corvane"_s).isEmpty();

        // A second start shows the running instance's panel.
        QProcess second;
        second.setProcessEnvironment(applicationEnvironment(home.path()));
        second.start(QString::fromUtf8(CORVANE_APP_PATH), {});
        second.waitForFinished(20000);
        TestHub::spinUntil([&] { return !visibleWindows(app.process.processId(), u"Corvane"_s).isEmpty(); }, 10s);
        spinFor(Settle);
        const qsizetype beforeShown = hub.requests().size();
        const Wakes shown = countWakes(app.process.processId(), duration);
        const qsizetype shownRequests = hub.requests().size() - beforeShown;
        const bool wasShown = !visibleWindows(app.process.processId(), u"Corvane"_s).isEmpty();
        clearStoredPairing();

        bareHidden.print("bare tray application");
        bareShown.print("bare tray application with a window");
        hidden.print(wasHidden ? "CorvaneMac, panel hidden" : "CorvaneMac, panel hidden (BUT IT WAS SHOWN)");
        std::fprintf(stderr, "    hub requests meanwhile: %lld\n", static_cast<long long>(hiddenRequests));
        shown.print(wasShown ? "CorvaneMac, panel shown" : "CorvaneMac, panel shown (BUT IT WAS HIDDEN)");
        std::fprintf(stderr, "    hub requests meanwhile: %lld\n", static_cast<long long>(shownRequests));
        std::fprintf(stderr, "shown: %.2f wake-ups a second, goal at most %.0f: %s\n", shown.perSecond(),
                     ShownGoalPerSecond, shown.perSecond() <= ShownGoalPerSecond ? "met" : "MISSED");
        std::fprintf(stderr, "ratio to the bare application: hidden %s, shown %s\n",
                     qPrintable(ratio(hidden, bareHidden)), qPrintable(ratio(shown, bareShown)));

        state.SetIterationTime(4.0 * double(duration.count()));
        state.counters["hidden_per_s"] = hidden.perSecond();
        state.counters["shown_per_s"] = shown.perSecond();
        state.counters["bare_per_s"] = bareHidden.perSecond();
        state.counters["bare_window_per_s"] = bareShown.perSecond();
        state.counters["hidden_hub_requests"] = double(hiddenRequests);
        state.counters["shown_hub_requests"] = double(shownRequests);
    }
}
BENCHMARK(BM_IdleWakeUps)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
