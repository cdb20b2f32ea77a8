// A program of the same user floods the caption socket while the caption area shows the captions
// (animations on, thin glass): how long the main thread's loop takes to answer a call queued to it
// (answer_max_ms and answer_p99_ms, beside the same figures of the idle loop as its anchor), how
// fast the frames go through, and how far the resident memory grows (rss_growth_mb). The loop
// must answer within 100 ms throughout, and memory must stay within a few MB.
//
// Kinds: 0 short new pieces of one utterance, 1 revisions of one growing piece, 2 new utterances,
// 3 pieces of 4 KB without a break, 4 pieces of 4 KB of stacked combining marks, 5 pieces of 4 KB
// of mixed scripts; 6 is kind 3 at only 50 frames a second. Each sends 20,000 frames (6: 100).
//
// CaptionBatch times the longest the main thread is held at once by a flood of hard texts (kinds
// 3 to 5): the most deliveries that wait for it, each a new piece, applied in one turn (apply_ms),
// shown at the next frame (sync_ms) and painted (paint_ms), and how far the resident memory grows
// over 30 such batches.

#include "BenchMemory.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "hub/DisplayText.h"
#include "speaker/MacCaptionArea.h"
#include "speaker/MacCaptionModel.h"
#include "support/CaptionFrames.h"
#include "support/FakeCaptionAgent.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "CaptionFloodBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}

// About 4 KB of one kind of hard text.
QByteArray hardText(int kind)
{
    QByteArray text;
    const QByteArray unit = kind == 3 ? QByteArray("w")
        : kind == 4                   ? QByteArray("a") + QString(u"\u0301\u0316\u0350\u0353"_s).toUtf8().repeated(8)
                                      : (u"مرحبا hello שלום 你好 "_s).toUtf8();
    while (text.size() + unit.size() <= qsizetype(MacCaptionReader::MaxTextBytes))
        text += unit;
    return text;
}

struct Flood {
    QByteArray bytes;
    MacCaption last;
};

Flood flood(int kind, quint32 frames)
{
    Flood made;
    const QByteArray hard = kind >= 3 ? hardText(kind == 6 ? 3 : kind) : QByteArray();
    for (quint32 n = 1; n <= frames; ++n) {
        quint64 utterance = 1;
        quint32 piece = n;
        QByteArray text = "and then step " + QByteArray::number(n);
        if (kind == 1) {
            piece = 1;
            text = QByteArray("and then ").repeated(int(std::min<quint32>(n % 400, 400)) + 1);
        } else if (kind == 2) {
            utterance = n;
        } else if (kind >= 3) {
            text = hard;
            text.replace(0, 8, QByteArray::number(n).rightJustified(8, '0'));
        }
        made.bytes += CaptionFrames::caption(40, utterance, piece, text);
        if (n == frames)
            made.last = {40, utterance, piece, sanitizedDisplayText(QString::fromUtf8(text))};
    }
    return made;
}

// The caption area over its model in a window of the panel's size on thin glass, shown.
struct ShownCaptions {
    ShownCaptions()
    {
        MacEnvironment::write<MacGlassKey>(&window, MacGlassLevel::glass(0.2));
        area->setGutter(10);
        window.resize(380, 140);
        area->resize(window.size());
        window.show();
        QCoreApplication::processEvents();
    }

    QWidget window;
    MacCaptionModel model;
    MacCaptionArea* area = new MacCaptionArea(&model, &window);
};

// Keeps one call queued to the main thread at a time and records how long each waited.
class LoopProbe {
public:
    void ask()
    {
        if (m_asked)
            return;
        m_asked = true;
        m_since.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_waits.push_back(double(m_since.nsecsElapsed()) / 1e6);
                m_asked = false;
            },
            Qt::QueuedConnection);
    }

    double worst() const { return m_waits.empty() ? 0 : *std::max_element(m_waits.begin(), m_waits.end()); }
    double percentile99()
    {
        if (m_waits.empty())
            return 0;
        std::sort(m_waits.begin(), m_waits.end());
        return m_waits[std::min(m_waits.size() - 1, m_waits.size() * 99 / 100)];
    }

private:
    QObject m_context;
    QElapsedTimer m_since;
    bool m_asked = false;
    std::vector<double> m_waits;
};

// Spins the main loop, asking the probe all along, until done() or the limit.
template<typename Done>
void spin(LoopProbe& probe, Done done, std::chrono::milliseconds limit)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limit.count()) {
        probe.ask();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void CaptionFlood(benchmark::State& state)
{
    application();
    const int kind = int(state.range(0));
    const bool paced = kind == 6;
    const quint32 frames = paced ? 100 : 20'000;
    const Flood sent = flood(kind, frames);
    QTemporaryDir root;
    QTemporaryDir folder;
    ShownCaptions shown;
    MacCaptionModel& model = shown.model;
    MacCaptionArea* area = shown.area;
    double worst = 0;
    double p99 = 0;
    double idleWorst = 0;
    double idleP99 = 0;
    double growth = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LoopProbe idle;
        spin(idle, [] { return false; }, std::chrono::milliseconds(300));
        idleWorst = std::max(idleWorst, idle.worst());
        idleP99 = std::max(idleP99, idle.percentile99());
        model.setSource(root.path(), folder.path());
        FakeCaptionAgent agent(model.reader()->path());
        if (!agent.accept()) {
            state.SkipWithError("the reader never connected");
            break;
        }
        const double before = residentMiB();
        state.ResumeTiming();
        QElapsedTimer elapsed;
        elapsed.start();
        std::thread writer([&] {
            if (!paced) {
                agent.send(sent.bytes);
                return;
            }
            const qsizetype frameBytes = sent.bytes.size() / frames;
            for (quint32 n = 0; n < frames; ++n) {
                agent.send(sent.bytes.mid(n * frameBytes, frameBytes));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        LoopProbe flooded;
        spin(flooded, [&] { return model.current() == sent.last && !area->syncPending(); }, std::chrono::minutes(5));
        seconds += double(elapsed.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        if (model.current() != sent.last)
            state.SkipWithError("the last frame never showed");
        growth = std::max(growth, residentMiB() - before);
        worst = std::max(worst, flooded.worst());
        p99 = std::max(p99, flooded.percentile99());
        model.stop();
        writer.join();
        state.ResumeTiming();
    }
    state.counters["answer_max_ms"] = worst;
    state.counters["answer_p99_ms"] = p99;
    state.counters["idle_answer_max_ms"] = idleWorst;
    state.counters["idle_answer_p99_ms"] = idleP99;
    state.counters["frames_per_s"] = seconds > 0 ? double(frames) * double(state.iterations()) / seconds : 0;
    state.counters["rss_growth_mb"] = growth;
}

void CaptionBatch(benchmark::State& state)
{
    application();
    const QByteArray hard = hardText(int(state.range(0)));
    ShownCaptions shown;
    MacCaptionModel& model = shown.model;
    MacCaptionArea* area = shown.area;
    quint32 piece = 0;
    qint64 applying = 0;
    qint64 syncing = 0;
    qint64 painting = 0;
    const double before = residentMiB();
    for (auto _ : state) {
        state.PauseTiming();
        // A frame has passed since the last sync, so the next one comes at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QList<MacCaption> batch;
        for (qsizetype n = 0; n < MacCaptionModel::MaxWaitingDeliveries; ++n) {
            QByteArray text = hard;
            text.replace(0, 8, QByteArray::number(++piece).rightJustified(8, '0'));
            batch.append({40, 1, piece, sanitizedDisplayText(QString::fromUtf8(text))});
        }
        state.ResumeTiming();
        QElapsedTimer phase;
        phase.start();
        for (const MacCaption& caption : std::as_const(batch))
            model.apply(caption);
        applying += phase.nsecsElapsed();
        phase.restart();
        while (area->syncPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        syncing += phase.nsecsElapsed();
        phase.restart();
        shown.window.repaint();
        painting += phase.nsecsElapsed();
    }
    const double batches = double(state.iterations());
    state.counters["apply_ms"] = double(applying) / 1e6 / batches;
    state.counters["sync_ms"] = double(syncing) / 1e6 / batches;
    state.counters["paint_ms"] = double(painting) / 1e6 / batches;
    state.counters["rss_growth_mb"] = residentMiB() - before;
}

}  // namespace

BENCHMARK(CaptionBatch)->DenseRange(3, 5)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();
BENCHMARK(CaptionFlood)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
