#pragma once

#include <gtest/gtest.h>

// After each test, lets the tasks its objects cancelled on their way out run to their end, so none
// resumes in a later test and none is left suspended when the program exits. A test that leaves a
// task running is named, and the run fails.
class TaskEnding final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& test) override;

    bool leftTasksRunning() const { return m_leftTasksRunning; }

private:
    bool m_leftTasksRunning = false;
};
