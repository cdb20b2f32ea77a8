#include "platform/SystemClock.h"

#include <time.h>

namespace {

double secondsOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

double SystemClock::wallSeconds() const
{
    return secondsOf(CLOCK_REALTIME);
}

double SystemClock::uptime() const
{
    return secondsOf(CLOCK_MONOTONIC);
}

double SystemClock::continuous() const
{
    return secondsOf(CLOCK_BOOTTIME);
}
