#include "platform/TaskShutdown.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <atomic>

namespace {

std::atomic<int> unfinished{0};

}  // namespace

namespace TaskShutdown {

int unfinishedTasks()
{
    return unfinished.load();
}

bool letTasksFinish(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    QTimer wake;  // lets the loop look at the clock while nothing else happens
    wake.start(std::chrono::milliseconds(5));
    while (unfinished.load() > 0) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void detail::taskStarted()
{
    ++unfinished;
}

void detail::taskFinished()
{
    --unfinished;
}

}  // namespace TaskShutdown
