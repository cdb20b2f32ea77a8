#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Nanoseconds of CLOCK_MONOTONIC: it stops while the machine sleeps, like the loop itself.
std::uint64_t monotonicNow();

// The control loop's progress and the ducking lease, read by the audio thread without locks: the
// loop stamps it after every pass, and the audio path may close the background only while the last
// pass that said "speaking" is at most 1.5 s old.
class ControlProgress {
public:
    static constexpr std::uint64_t audioLease = 1'500'000'000;

    explicit ControlProgress(std::uint64_t now = monotonicNow()) : m_last(now) {}

    // Stores the lease first and the pass second, so a reader of the pass sees its lease.
    void complete(std::uint64_t now, bool ducking)
    {
        m_duckUntil.store(ducking ? now + audioLease : 0, std::memory_order_release);
        m_last.store(now, std::memory_order_release);
    }
    bool ducking(std::uint64_t now) const { return now < m_duckUntil.load(std::memory_order_acquire); }
    // A pass stamped in the future is not stale.
    bool stale(std::uint64_t now, std::uint64_t after) const
    {
        const std::uint64_t last = m_last.load(std::memory_order_acquire);
        return now >= last && now - last >= after;
    }
    std::uint64_t last() const { return m_last.load(std::memory_order_acquire); }

private:
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    std::atomic<std::uint64_t> m_last;
    std::atomic<std::uint64_t> m_duckUntil{0};
};

// Ends a hung control loop: a thread of its own looks at the progress every `every` and calls
// `stalled` on every look while the loop has not completed a pass for `after`. Cancelled by its
// destruction.
class ControlWatchdog {
public:
    using Clock = std::function<std::uint64_t()>;

    ControlWatchdog(const ControlProgress& progress, std::uint64_t after, std::uint64_t every,
                    std::function<void()> stalled, Clock clock = monotonicNow);
    ~ControlWatchdog();
    ControlWatchdog(const ControlWatchdog&) = delete;
    ControlWatchdog& operator=(const ControlWatchdog&) = delete;

private:
    void watch();

    const ControlProgress& m_progress;
    const std::uint64_t m_after;
    const std::uint64_t m_every;
    const std::function<void()> m_stalled;
    const Clock m_clock;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::thread m_thread;
};

// The exit status of a process whose loop stalled: 0 when its end was asked for (a termination
// signal, or anything at the stop path), else 1.
int watchdogExitStatus(bool quitting, const std::string& stopPath);
