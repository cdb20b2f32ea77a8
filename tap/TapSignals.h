#pragma once

#include <atomic>

// Set to 1 by SIGTERM, SIGINT and SIGHUP; the loop and the watchdog only read it.
extern std::atomic<int> quit;
static_assert(std::atomic<int>::is_always_lock_free);

void installSignalHandlers();
