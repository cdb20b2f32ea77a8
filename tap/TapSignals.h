#pragma once

#include <atomic>

// Set to 1 by SIGTERM, SIGINT and SIGHUP; the loop and the watchdog only read it.
extern std::atomic<int> quit;
static_assert(std::atomic<int>::is_always_lock_free);

// Set by the engine when the default output changes, its sink goes or a stream fails; the loop
// clears it before a build.
extern std::atomic<bool> outputChanged;
static_assert(std::atomic<bool>::is_always_lock_free);

void installSignalHandlers();
