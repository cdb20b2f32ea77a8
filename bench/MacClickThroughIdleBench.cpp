// A shown panel that nobody touches should let the process sleep: the click-through controller is
// the part that follows the pointer, so its wake-ups a second are measured in each state it has.
// The pinned strip and the pinned floating panel, shown together with the pointer at rest, are
// measured the same way. Run through scripts/headless with QT_QPA_PLATFORM=xcb, the windows are
// real ones on the desktop's X server, with real input shapes and pointer motion; otherwise they
// are offscreen, with recording stand-ins.

#include "platform/UserDefaults.h"
#include "platform/X11InputShape.h"
#include "platform/X11PointerMotionMonitor.h"
#include "shell/MacClickThrough.h"
#include "shell/MacStripPrefs.h"
#include "strip/MacFloatingController.h"
#include "strip/MacFloatingWindow.h"
#include "strip/MacStripController.h"
#include "support/FakeInputShape.h"
#include "support/FakePointerMotionMonitor.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int IdleSpanMs = 250;
// Long enough for the window manager to take the windows and for the re-check after a pin.
constexpr int SettleMs = 500;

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

bool onX11()
{
    return QGuiApplication::platformName() == u"xcb"_s;
}

void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the event loop's wake-ups over the benchmark's spans and reports them a second. Entering
// and ending each span wakes the loop too: eventLoopAlone measures that floor.
void countIdleWakeUps(benchmark::State& state)
{
    qint64 wakeUps = 0;
    const QMetaObject::Connection counting = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&wakeUps] { ++wakeUps; });
    QElapsedTimer elapsed;
    elapsed.start();
    for (auto _ : state)
        spin(IdleSpanMs);
    // The timer that ends each span wakes the loop once of itself.
    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
    state.counters["wakeups_per_second"] = double(wakeUps - state.iterations()) / seconds;
    QObject::disconnect(counting);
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
    spin(SettleMs);
    countIdleWakeUps(state);
}

// The floor of the figures: the wake-ups of the measuring itself, with nothing shown.
void eventLoopAlone(benchmark::State& state)
{
    application();
    spin(SettleMs);
    countIdleWakeUps(state);
}

// Where the pointer rests while the pinned windows are measured.
enum class Pointer { away, overStrip, overFace };

// The pinned strip and the pinned compact floating panel, both shown, with the pointer resting
// where the second argument says. The first says whether the desktop reports pointer motion; where
// it reports none, the strip samples the pointer to tell hover.
void pinnedWindowsIdleWakeUps(benchmark::State& state)
{
    application();
    const bool motionEvents = state.range(0) != 0;
    const auto pointer = Pointer(state.range(1));
    const QList<QRectF> screens{QRectF(0, 0, 1024, 768)};

    std::unique_ptr<InputShape> shape;
    std::unique_ptr<PointerMotionMonitor> motion;
    if (onX11()) {
        shape = std::make_unique<X11InputShape>();
        motion = std::make_unique<X11PointerMotionMonitor>();
    } else {
        shape = std::make_unique<FakeInputShape>();
        motion = std::make_unique<FakePointerMotionMonitor>();
    }
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(u"defaults.ini"_s));
    MacStripPrefs stripPrefs(defaults);
    stripPrefs.savePinned(true);
    MacStripController strip(stripPrefs, [](MacStripModel& model) -> QWidget* {
        auto* content = new QWidget;
        // The talk and pin buttons at the strip's right end, as the live content reports them.
        model.hooks().regions({QRectF(206, 12, 32, 32), QRectF(246, 12, 32, 32)});
        return content;
    }, *shape, motionEvents ? motion.get() : nullptr);
    MacStripHooks stripHooks;
    stripHooks.visibleScreens = [screens] { return screens; };
    strip.install(std::move(stripHooks));

    MacFloatingPrefs floatingPrefs(defaults);
    floatingPrefs.setPinned(true);
    floatingPrefs.setShown(true);
    MacFloatingController floating(floatingPrefs, [](MacFloatingModel&, MacFloatingPrefs&) { return new QWidget; }, *shape);
    MacFloatingHooks floatingHooks;
    floatingHooks.visibleScreens = [screens] { return screens; };
    floating.install(std::move(floatingHooks));

    strip.show(false);
    floating.show(false);
    switch (pointer) {
    case Pointer::away:
        QCursor::setPos(600, 500);
        break;
    case Pointer::overStrip:
        QCursor::setPos(strip.window()->geometry().center());
        break;
    case Pointer::overFace: {
        const QRectF face = floating.hotspots().value(0);
        const QRect frame = floating.window()->geometry();
        QCursor::setPos(frame.left() + int(face.center().x()), frame.top() + frame.height() - int(face.center().y()));
        break;
    }
    }
    spin(SettleMs);
    if (!strip.window()->isVisible() || !floating.window()->isVisible() || floating.hotspots().size() != 2
        || !strip.clickThrough().appliedShape()) {
        state.SkipWithError("the pinned windows did not show with their input shapes");
        return;
    }
    state.SetLabel(onX11() ? "X11" : "offscreen");
    countIdleWakeUps(state);
}

}  // namespace

BENCHMARK(eventLoopAlone)->Iterations(8)->Unit(benchmark::kMillisecond);

BENCHMARK(idleWakeUps)
    ->Arg(int(Mode::shownUnpinned))
    ->Arg(int(Mode::pinnedWithMotionEvents))
    ->Arg(int(Mode::pinnedSampling))
    ->ArgNames({"mode"})
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(pinnedWindowsIdleWakeUps)
    ->ArgsProduct({{1, 0}, {int(Pointer::away), int(Pointer::overStrip), int(Pointer::overFace)}})
    ->ArgNames({"motion_events", "pointer"})
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);
