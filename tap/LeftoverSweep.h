#pragma once

#include "PulseConnection.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// Whether the process is a `corvane-tap run`, by its command line in /proc.
bool isRunningTap(pid_t pid, const std::string& procRoot = "/proc");
using TapAlive = std::function<bool(pid_t)>;

// Moves the streams of every tap null sink whose pid `gone` accepts back to the default output
// (else the sink they came from) and unloads it, waiting for the server until the deadline. Takes
// the connection's lock held; returns the streams moved, and the last output they went to.
std::size_t releaseTapSinks(PulseConnection& pulse, const std::function<bool(pid_t)>& gone, std::uint64_t deadline,
                            std::string* target = nullptr);

// Undoes what a tap that no longer runs left on the server (a crash, SIGKILL or a watchdog's
// _exit): its null sink's streams go back and the sink goes. A live tap's sink, and this
// process's own, are left alone. Connects within the limit; returns the sinks swept.
std::size_t sweepLeftovers(PulseConnection& pulse, std::chrono::nanoseconds limit,
                           const TapAlive& alive = [](pid_t pid) { return isRunningTap(pid); });
