#include "support/TaskRunner.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {
constexpr auto kGrace = 1000ms;
constexpr auto kHeartbeat = 10ms;
}  // namespace

TaskDeadlineExceeded::TaskDeadlineExceeded()
    : std::runtime_error("the task missed its deadline")
{
}

detail::TaskLoop::TaskLoop(RunLimits limits)
    : m_limits(limits)
{
    m_sinceBeat.start();
}

void detail::TaskLoop::finish()
{
    m_finished = true;
    m_loop.quit();
}

void detail::TaskLoop::run(const CancelToken& token)
{
    const bool ended = spin(m_limits.deadline);
    beat();
    if (m_longestGap > m_limits.longestStall.count())
        ADD_FAILURE() << "the event loop stalled for " << m_longestGap << " ms";
    if (ended)
        return;
    ADD_FAILURE() << "the task was still running at its " << m_limits.deadline.count() << " ms deadline";
    token.cancel();
    if (spin(kGrace))
        throw TaskDeadlineExceeded();
    std::fputs("runTask: the task is still running after being cancelled; aborting, since its frame "
               "may point into the ended test\n",
               stderr);
    std::abort();
}

bool detail::TaskLoop::spin(std::chrono::milliseconds limit)
{
    if (m_finished)
        return true;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &m_loop, &QEventLoop::quit);
    deadline.start(limit);
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, &m_loop, [this] { beat(); });
    heartbeat.start(kHeartbeat);
    m_loop.exec();
    return m_finished;
}

void detail::TaskLoop::beat()
{
    m_longestGap = std::max(m_longestGap, m_sinceBeat.restart());
}
