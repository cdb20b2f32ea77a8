/*
 * Reads the monotonic clock and runs a thread that compares the control loop's last stamp with it,
 * calling back on each look that finds the loop stalled.
 */
#include "ControlProgress.h"

#include "TapLog.h"

#include <chrono>
#include <ctime>

std::uint64_t monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1'000'000'000u + std::uint64_t(now.tv_nsec);
}

// m_thread is declared last, so every field that watch() reads is set before the thread starts.
ControlWatchdog::ControlWatchdog(const ControlProgress& progress, std::uint64_t after, std::uint64_t every,
                                 std::function<void()> stalled, Clock clock)
    : m_progress(progress)
    , m_after(after)
    , m_every(every)
    , m_stalled(std::move(stalled))
    , m_clock(std::move(clock))
    , m_thread([this] { watch(); })
{
}

ControlWatchdog::~ControlWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ControlWatchdog::watch()
{
    // steady_clock is CLOCK_MONOTONIC here, so the sleeps stop in suspend as the progress does.
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(m_mutex);
    for (;;) {
        next += std::chrono::nanoseconds(m_every);
        if (m_wake.wait_until(lock, next, [this] { return m_cancelled; }))
            return;
        const std::uint64_t now = m_clock();
        const std::uint64_t last = m_progress.last();
        // The first test keeps a stamp newer than now from wrapping the unsigned subtraction into
        // a huge age. The callback runs with m_mutex held, so the destructor waits for it.
        if (now >= last && now - last >= m_after)
            m_stalled();
    }
}

int watchdogExitStatus(bool quitting, const std::string& stopPath)
{
    return quitting || exists(stopPath) ? 0 : 1;
}
