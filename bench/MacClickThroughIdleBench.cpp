// A shown panel that nobody touches should let the process sleep: the click-through controller is
// the part that follows the pointer, so its wake-ups a second are measured in each state it has.

#include "shell/MacClickThrough.h"
#include "support/FakeInputShape.h"
#include "support/FakePointerMotionMonitor.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int IdleSpanMs = 250;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "MacClickThroughIdleBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

enum class Mode { shownUnpinned, pinnedWithMotionEvents, pinnedSampling };

// Wake-ups of the event loop a second while the panel sits untouched in that mode.
void idleWakeUps(benchmark::State& state)
{
    application();
    const auto mode = Mode(state.range(0));
    FakeInputShape shape;
    FakePointerMotionMonitor motion;
    QWidget window;
    window.setGeometry(100, 100, 400, 500);
    window.show();
    MacClickThrough clickThrough(shape, mode == Mode::pinnedSampling ? nullptr : &motion);
    clickThrough.window = &window;
    clickThrough.regions = {{10, 10, 40, 40}};
    clickThrough.active = mode != Mode::shownUnpinned;
    clickThrough.refreshMonitors();
    clickThrough.setTracksHover(true);
    QCoreApplication::processEvents();

    qint64 wakeUps = 0;
    const QMetaObject::Connection counting = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&wakeUps] { ++wakeUps; });
    QElapsedTimer elapsed;
    elapsed.start();
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(IdleSpanMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The timer that ends each span wakes the loop once of itself.
    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
    state.counters["wakeups_per_second"] = double(wakeUps - state.iterations()) / seconds;
    QObject::disconnect(counting);
}

}  // namespace

BENCHMARK(idleWakeUps)
    ->Arg(int(Mode::shownUnpinned))
    ->Arg(int(Mode::pinnedWithMotionEvents))
    ->Arg(int(Mode::pinnedSampling))
    ->ArgNames({"mode"})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
