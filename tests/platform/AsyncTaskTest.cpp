#include "platform/AsyncTask.h"

#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A model-like owner of a task: the task checks the object after every await.
class Refresher final : public QObject {
public:
    Refresher(ManualClock& clock, int& applied)
        : m_clock(clock)
        , m_applied(applied)
    {
    }

    AsyncTask start()
    {
        return AsyncTask::start("refresh", [this](CancelToken token) { return refresh(std::move(token)); });
    }

private:
    QCoro::Task<> refresh(CancelToken token)
    {
        QPointer guard(this);
        Sleeper& sleeper = m_clock;  // the clock outlives the object
        co_await sleeper.sleep(10s, token);
        if (!guard)
            co_return;
        ++m_applied;
    }

    ManualClock& m_clock;
    int& m_applied;
};

}  // namespace

TEST(AsyncTask, bodyStartsOnTheNextTurnAfterTheHandleIsStored)
{
    runTask([]() -> QCoro::Task<> {
        AsyncTask stored;
        bool sawItsHandle = false;
        stored = AsyncTask::start("starts later", [&](CancelToken) -> QCoro::Task<> {
            sawItsHandle = !stored.isFinished();
            co_return;
        });
        QSignalSpy finished(stored.notifier(), &TaskNotifier::finished);
        EXPECT_FALSE(stored.isFinished());

        co_await stored.whenFinished();

        EXPECT_TRUE(sawItsHandle);
        EXPECT_TRUE(stored.isFinished());
        EXPECT_EQ(finished.count(), 1);
        co_await stored.whenFinished();  // at once once finished
    });
}

TEST(AsyncTask, startNowRunsTheBodyUpToItsFirstWaitBeforeReturning)
{
    ManualClock clock;
    runTask([&]() -> QCoro::Task<> {
        QStringList steps;
        const AsyncTask endsAtOnce = AsyncTask::startNow("at once", [&](CancelToken) -> QCoro::Task<> {
            steps.append(u"ran"_s);
            co_return;
        });
        EXPECT_TRUE(endsAtOnce.isFinished());
        const AsyncTask waits = AsyncTask::startNow("waits", [&](CancelToken token) -> QCoro::Task<> {
            steps.append(u"before"_s);
            co_await clock.sleep(1s, token);
            steps.append(u"after"_s);
        });
        EXPECT_EQ(steps, (QStringList{u"ran"_s, u"before"_s}));
        EXPECT_FALSE(waits.isFinished());
        co_await clock.advance(1s);
        co_await waits.whenFinished();
        EXPECT_EQ(steps.last(), u"after"_s);
    });
}

TEST(AsyncTask, lambdaCapturesLiveAsLongAsTheBodyRuns)
{
    ManualClock clock;
    runTask([&]() -> QCoro::Task<> {
        auto shared = std::make_shared<int>(7);
        int seen = 0;
        const AsyncTask task = AsyncTask::start("captures", [&clock, &seen, shared](CancelToken token) -> QCoro::Task<> {
            co_await clock.sleep(1s, token);
            seen = *shared;
        });
        shared.reset();
        co_await clock.advance(1s);
        co_await task.whenFinished();
        EXPECT_EQ(seen, 7);
    });
}

TEST(AsyncTask, failuresAreLoggedWithTheLabelAndCancellationIsQuiet)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* logged;  // null: nothing logged
    };
    const Case cases[] = {
        {"standardException", [] { throw std::runtime_error("disk full"); }, "refresh failed: disk full"},
        {"otherException", [] { throw 42; }, "refresh failed with an unknown exception"},
        {"cancellation", [] { throw CancellationError(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogCapture log;
        const AsyncTask task = AsyncTask::start("refresh", [fail = c.fail](CancelToken) -> QCoro::Task<> {
            fail();
            co_return;
        });
        runTask(task.whenFinished());
        EXPECT_TRUE(task.isFinished());
        if (c.logged)
            EXPECT_EQ(log.messages(QtWarningMsg), QStringList{QString::fromUtf8(c.logged)});
        else
            EXPECT_TRUE(log.messages(QtWarningMsg).isEmpty());
    }
}

TEST(AsyncTask, cancelReachesTheBodyThroughItsOwnTokenOrTheOneGiven)
{
    ManualClock clock;
    const CancelToken owner;
    bool cancelled[2] = {false, false};
    auto sleepUntilCancelled = [&clock](bool& flag) {
        return [&clock, &flag](CancelToken token) -> QCoro::Task<> {
            try {
                co_await clock.sleep(1h, token);
            } catch (const CancellationError&) {
                flag = true;
            }
        };
    };
    const AsyncTask own = AsyncTask::start("own", sleepUntilCancelled(cancelled[0]));
    const AsyncTask given = AsyncTask::start("given", sleepUntilCancelled(cancelled[1]), owner.child());

    runTask([&]() -> QCoro::Task<> {
        co_await yieldNow();
        own.cancel();
        owner.cancel();
        co_await own.whenFinished();
        co_await given.whenFinished();
    });

    EXPECT_TRUE(cancelled[0]);
    EXPECT_TRUE(cancelled[1]);
    EXPECT_EQ(clock.sleeping(), 0);
}

TEST(AsyncTask, objectDeletedWhileItsTaskAwaitsIsNotTouchedAfterwards)
{
    ManualClock clock;
    int applied = 0;
    auto* refresher = new Refresher(clock, applied);
    const AsyncTask task = refresher->start();

    runTask([&]() -> QCoro::Task<> {
        co_await yieldNow();
        EXPECT_EQ(clock.sleeping(), 1);
        delete refresher;
        co_await clock.advance(10s);
        co_await task.whenFinished();
    });

    EXPECT_EQ(applied, 0);
}

TEST(AsyncTask, defaultHandleIsAFinishedTask)
{
    const AsyncTask none;
    EXPECT_TRUE(none.isFinished());
    none.cancel();
    runTask(none.whenFinished());
}
