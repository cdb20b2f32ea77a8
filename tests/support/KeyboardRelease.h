#pragma once

#include <gtest/gtest.h>

// After each test, tells the application that no modifier key is down. A key pressed with a
// modifier in one test leaves Qt's own record of the held modifiers set (the release of a modifier
// still carries it), and code that asks which modifiers are held would see it in a later test.
class KeyboardRelease final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& test) override;
};
