#pragma once

#include "ControlProgress.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

// The outcome of polling a probe: its value, still running, or past its budget.
template<class T>
struct ProbeResult {
    enum Kind { ready, pending, expired };
    Kind kind = pending;
    std::optional<T> value;  // set when ready
};

// Runs one lookup at a time off the loop's thread under a time budget. The worker deposits its
// value under a lock that `poll` only tries, so the loop never waits for it; work that outlives
// its budget is reported expired, and its late value is dropped when it comes.
template<class T>
class BackgroundProbe {
public:
    using Clock = std::function<std::uint64_t()>;
    // Hands work to whatever runs it; by default the probe's own worker thread.
    using Post = std::function<void(std::function<void()>)>;

    explicit BackgroundProbe(std::string name, Clock clock = monotonicNow, Post post = {})
        : m_clock(std::move(clock))
        , m_post(std::move(post))
    {
        if (!m_post) {
            m_worker = std::thread([this] { serve(); });
            // Thread names hold 15 bytes.
            pthread_setname_np(m_worker.native_handle(), ("tap." + name).substr(0, 15).c_str());
            m_post = [this](std::function<void()> job) {
                {
                    const std::lock_guard lock(m_jobLock);
                    m_job = std::move(job);
                }
                m_jobReady.notify_one();
            };
        }
    }

    ~BackgroundProbe()
    {
        if (!m_worker.joinable())
            return;
        {
            const std::lock_guard lock(m_jobLock);
            m_stopping = true;
        }
        m_jobReady.notify_one();
        m_worker.join();
    }

    BackgroundProbe(const BackgroundProbe&) = delete;
    BackgroundProbe& operator=(const BackgroundProbe&) = delete;

    // Hands the work over unless earlier work is still outstanding.
    bool start(std::uint64_t now, std::function<T()> work)
    {
        if (m_started)
            return false;
        m_started = now;
        m_post([this, work = std::move(work)] {
            T value = work();
            const std::uint64_t finished = m_clock();
            const std::lock_guard lock(m_resultLock);
            m_result.emplace(std::move(value), finished);
        });
        return true;
    }

    ProbeResult<T> poll(std::uint64_t now, std::uint64_t budget)
    {
        if (!m_started)
            return {};
        const std::uint64_t deadline = *m_started + budget;
        std::optional<std::pair<T, std::uint64_t>> result;
        if (std::unique_lock lock(m_resultLock, std::try_to_lock); lock.owns_lock())
            result = std::exchange(m_result, std::nullopt);
        if (result) {
            m_started.reset();
            if (result->second < deadline)
                return {ProbeResult<T>::ready, std::move(result->first)};
            return {ProbeResult<T>::expired, std::nullopt};
        }
        return {now < deadline ? ProbeResult<T>::pending : ProbeResult<T>::expired, std::nullopt};
    }

private:
    void serve()
    {
        std::unique_lock lock(m_jobLock);
        for (;;) {
            m_jobReady.wait(lock, [this] { return m_stopping || m_job; });
            if (m_stopping)
                return;
            std::function<void()> job = std::exchange(m_job, nullptr);
            lock.unlock();
            job();
            lock.lock();
        }
    }

    Clock m_clock;
    Post m_post;
    std::optional<std::uint64_t> m_started;  // the polling side's alone
    std::mutex m_resultLock;
    std::optional<std::pair<T, std::uint64_t>> m_result;
    std::mutex m_jobLock;
    std::condition_variable m_jobReady;
    std::function<void()> m_job;
    bool m_stopping = false;
    std::thread m_worker;
};
