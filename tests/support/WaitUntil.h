#pragma once

#include <chrono>
#include <functional>
#include <source_location>

// The longest a test waits for something that is about to happen: generous, since a busy machine
// may take seconds for what takes milliseconds on an idle one. A wait ends as soon as its
// condition holds, so only a failing test waits this long.
inline constexpr std::chrono::milliseconds DefaultWait{30000};

// Spins the event loop until done() holds. When the limit passes first it records a test failure
// at the caller's line and returns false, so a test that cannot go on without it writes
// ASSERT_TRUE(waitUntil(...)); a test that goes on anyway has failed all the same.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = DefaultWait,
               std::source_location where = std::source_location::current());

// Spins the event loop until done() holds or the limit passes, and tells which; records no
// failure. For waits whose outcome the test judges itself, such as checking that something does
// not happen within a short time.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = DefaultWait);

// Whether done() came to hold, for a table whose rows expect it to or not: a row that expects it
// waits as long as waitUntil would (recording no failure), a row that does not watches for `watch`
// (a check that something does not happen can only look for a while). Compare the result with
// the row's expectation.
bool holdsWhenExpected(bool expected, const std::function<bool()>& done, std::chrono::milliseconds watch);
