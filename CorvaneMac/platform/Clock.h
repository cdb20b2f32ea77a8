#pragma once

#include <QDateTime>

#include <cmath>

// The three clocks the application reads, injected so tests can drive time by hand. Each reading
// is in seconds. Wall time jumps with the system clock; uptime never jumps and stops while the
// machine sleeps (the monotonic clock of all timing); continuous time never jumps and keeps
// counting while the machine sleeps.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since 1970-01-01 UTC.
    virtual double wallSeconds() const = 0;
    // Seconds since boot, without time spent asleep (CLOCK_MONOTONIC).
    virtual double uptime() const = 0;
    // Seconds since boot, including time spent asleep (CLOCK_BOOTTIME).
    virtual double continuous() const = 0;

    // The wall time as a UTC date, to the millisecond.
    QDateTime wallTime() const
    {
        return QDateTime::fromMSecsSinceEpoch(std::llround(wallSeconds() * 1000.0), Qt::UTC);
    }
};
