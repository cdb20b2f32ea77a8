/*
 * Waits up to five seconds for unfinished tasks; failing that, it names the test on stderr and
 * sets a lasting flag.
 */
#include "support/TaskEnding.h"

#include "platform/TaskShutdown.h"

#include <iostream>

using namespace std::chrono_literals;

void TaskEnding::OnTestEnd(const ::testing::TestInfo& test)
{
    if (TaskShutdown::letTasksFinish(5s))
        return;
    m_leftTasksRunning = true;
    std::cerr << "[  TASKS   ] " << test.test_suite_name() << '.' << test.name() << " left "
              << TaskShutdown::unfinishedTasks() << " task(s) running\n";
}
