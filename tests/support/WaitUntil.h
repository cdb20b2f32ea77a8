#pragma once

#include <chrono>
#include <functional>
#include <source_location>

// The longest a test waits for something that is about to happen.
inline constexpr std::chrono::milliseconds DefaultWait{5000};

// Spins the event loop until done() holds. When the limit passes first it records a test failure
// at the caller's line and returns false, so a test that cannot go on without it writes
// ASSERT_TRUE(waitUntil(...)); a test that goes on anyway has failed all the same.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = DefaultWait,
               std::source_location where = std::source_location::current());

// Spins the event loop until done() holds or the limit passes, and tells which; records no
// failure. For waits whose outcome the test judges itself, such as checking that something does
// not happen within a short time.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = DefaultWait);
