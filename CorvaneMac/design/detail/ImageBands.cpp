#include "design/detail/ImageBands.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <latch>

namespace ImageBands {

namespace {

// Below this many pixels handing work to threads costs more than it saves.
constexpr qsizetype BandedFrom = 256 * 256;
constexpr int MostBands = 4;

QThreadPool& bandPool();

void endBandThreads()
{
    bandPool().waitForDone();
}

// The bands' own threads: their work never waits for anything, so a band handed over always gets
// to run, whoever else blurs at the same time. They end with the application object, so none is
// left running while the process exits.
struct BandPool : QThreadPool {
    BandPool()
    {
        setMaxThreadCount(MostBands - 1);
        qAddPostRoutine(endBandThreads);
    }
};

QThreadPool& bandPool()
{
    static BandPool pool;
    return pool;
}

}  // namespace

void run(int count, qsizetype pixels, const std::function<void(int from, int to)>& work)
{
    const int bands = pixels < BandedFrom ? 1 : std::clamp(QThread::idealThreadCount(), 1, MostBands);
    const auto start = [&](int band) { return int(qint64(count) * band / bands); };
    std::latch done(bands - 1);
    for (int band = 1; band < bands; ++band) {
        bandPool().start([&, band] {
            work(start(band), start(band + 1));
            done.count_down();
        });
    }
    work(0, start(1));
    done.wait();
}

}  // namespace ImageBands
