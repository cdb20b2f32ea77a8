#pragma once

#include "platform/Clock.h"

// The machine's clocks: CLOCK_REALTIME, CLOCK_MONOTONIC and CLOCK_BOOTTIME.
class SystemClock final : public Clock {
public:
    double wallSeconds() const override;
    double uptime() const override;
    double continuous() const override;
};
