#include "platform/TaskShutdown.h"

#include "platform/CancelToken.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <map>
#include <mutex>

namespace {

// The tasks that have not finished, by the number each got when it started.
struct Running {
    std::mutex lock;
    std::map<std::uint64_t, CancelToken> tasks;
    std::uint64_t lastNumber = 0;
};

Running& running()
{
    static Running state;
    return state;
}

}  // namespace

namespace TaskShutdown {

int unfinishedTasks()
{
    Running& state = running();
    const std::lock_guard hold(state.lock);
    return static_cast<int>(state.tasks.size());
}

void cancelAll()
{
    std::map<std::uint64_t, CancelToken> tasks;
    {
        Running& state = running();
        const std::lock_guard hold(state.lock);
        tasks = state.tasks;
    }
    // Outside the lock: a cancellation may end a task at once.
    for (const auto& [number, token] : tasks)
        token.cancel();
}

bool letTasksFinish(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    QTimer wake;  // lets the loop look at the clock while nothing else happens
    wake.start(std::chrono::milliseconds(5));
    while (unfinishedTasks() > 0) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::uint64_t detail::taskStarted(const CancelToken& token)
{
    Running& state = running();
    const std::lock_guard hold(state.lock);
    const std::uint64_t number = ++state.lastNumber;
    state.tasks.emplace(number, token);
    return number;
}

void detail::taskFinished(std::uint64_t task)
{
    Running& state = running();
    const std::lock_guard hold(state.lock);
    state.tasks.erase(task);
}

}  // namespace TaskShutdown
