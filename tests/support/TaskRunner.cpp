/*
 * Spins a nested event loop until the watched task reports its end, first up to the deadline and
 * then, after cancelling, for one grace period.
 */
#include "support/TaskRunner.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {
// A cancelled task ends within a few turns of the event loop, which a busy machine may take seconds
// to give.
constexpr auto kGrace = 10s;
}  // namespace

TaskDeadlineExceeded::TaskDeadlineExceeded()
    : std::runtime_error("the task missed its deadline")
{
}

detail::TaskLoop::TaskLoop(RunLimits limits)
    : m_limits(limits)
{
}

void detail::TaskLoop::finish()
{
    // A task that never suspends ends before the loop starts, when quit() has no effect; the flag
    // lets spin() return at once.
    m_finished = true;
    m_loop.quit();
}

void detail::TaskLoop::run(const CancelToken& token)
{
    if (spin(m_limits.deadline))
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
    m_loop.exec();
    // The timer and finish() both quit the loop, so only the flag tells them apart.
    return m_finished;
}
