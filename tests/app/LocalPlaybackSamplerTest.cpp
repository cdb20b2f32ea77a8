#include "app/LocalPlaybackSampler.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// An agent whose state the test sets, read by the sampler as often as it likes.
struct Agent {
    std::optional<MacLocalPlayback> reading() const
    {
        const QMutexLocker lock(&mutex);
        reads.fetch_add(1);
        readOnMainThread = readOnMainThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        return state;
    }
    void set(std::optional<MacLocalPlayback> next)
    {
        const QMutexLocker lock(&mutex);
        state = std::move(next);
    }

    mutable QMutex mutex;
    std::optional<MacLocalPlayback> state;
    mutable std::atomic<int> reads = 0;
    mutable bool readOnMainThread = false;
};

MacLocalPlayback playing(bool playing)
{
    MacLocalPlayback reading;
    reading.playing = playing;
    reading.root = u"/agent"_s;
    return reading;
}

constexpr auto Fast = 10ms;

class LocalPlaybackSamplerTest : public ::testing::Test {
protected:
    LocalPlaybackSamplerTest()
    {
        QObject::connect(&sampler, &LocalPlaybackSampler::sampled,
                         [this](const std::optional<MacLocalPlayback>& reading) { handed.push_back(reading); });
    }

    // Lets the sampler read at least `count` more times.
    bool readsMore(int count)
    {
        const int target = agent.reads + count;
        return waitUntil([&] { return agent.reads >= target; });
    }

    Agent agent;
    LocalPlaybackSampler sampler{[this] { return agent.reading(); }};
    std::vector<std::optional<MacLocalPlayback>> handed;
};

TEST_F(LocalPlaybackSamplerTest, handsOverTheFirstReadingAndThenOnlyChangesReadOffTheMainThread)
{
    agent.set(playing(false));
    sampler.start(Fast);
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 1; }));
    EXPECT_EQ(handed.back(), playing(false));

    ASSERT_TRUE(readsMore(5));
    spinUntil([] { return false; }, 20ms);  // a hand-over on its way lands
    EXPECT_EQ(handed.size(), 1u) << "the same reading is not handed over again";

    agent.set(playing(true));
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 2; }));
    EXPECT_EQ(handed.back(), playing(true));
    agent.set(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 3; }));
    EXPECT_EQ(handed.back(), std::nullopt);
    EXPECT_FALSE(agent.readOnMainThread);
}

TEST_F(LocalPlaybackSamplerTest, comparesWithTheReadingTheReceiverSaysItHolds)
{
    agent.set(playing(false));
    sampler.start(Fast);
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 1; }));

    // The receiver took a newer reading elsewhere, equal to what the agent says next.
    sampler.setHeld(playing(true));
    agent.set(playing(true));
    ASSERT_TRUE(readsMore(5));
    spinUntil([] { return false; }, 20ms);
    EXPECT_EQ(handed.size(), 1u);

    // Or one the agent no longer says: the agent's reading is handed over again.
    sampler.setHeld(playing(false));
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 2; }));
    EXPECT_EQ(handed.back(), playing(true));
}

TEST_F(LocalPlaybackSamplerTest, stopsReadingAndDropsWhatWasReadBeforeTheStop)
{
    agent.set(playing(false));
    sampler.start(Fast);
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 1; }));

    sampler.stop();
    agent.set(playing(true));
    // A read already under way may still end; then none follows for many a pause of the sampler.
    int seen = agent.reads;
    QElapsedTimer sinceRead;
    sinceRead.start();
    EXPECT_TRUE(waitUntil([&] {
        if (agent.reads != seen) {
            seen = agent.reads;
            sinceRead.restart();
        }
        return sinceRead.elapsed() >= 20 * Fast.count();
    })) << "no more reads";
    EXPECT_EQ(handed.size(), 1u);

    // A new run hands over its first reading even when it equals the one held.
    sampler.setHeld(playing(true));
    sampler.start(Fast);
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 2; }));
    EXPECT_EQ(handed.back(), playing(true));
}

TEST_F(LocalPlaybackSamplerTest, aNewIntervalKeepsTheRunGoing)
{
    agent.set(playing(false));
    sampler.start(1h);
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return agent.reads == 1; }, 50ms));

    sampler.start(Fast);
    EXPECT_EQ(sampler.interval(), Fast);
    ASSERT_TRUE(readsMore(3)) << "read at the new pace";
    EXPECT_EQ(handed.size(), 1u) << "the run went on, so its reading is not handed over again";
}

}  // namespace
