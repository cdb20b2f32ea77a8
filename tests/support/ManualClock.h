#pragma once

#include "platform/Clock.h"
#include "platform/Sleeper.h"

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

class TaskNotifier;

// Time that moves only when a test says so: a Clock, and a Sleeper whose sleeps end when
// advance() passes their deadline on the uptime clock, so timer-driven code runs without real
// waiting. Sleeps still waiting when the clock is destroyed throw CancellationError. The clock must
// outlive every advance() call. Its readings may be taken on any thread; sleeping and advancing
// belong to the main thread.
class ManualClock final : public Clock, public Sleeper {
public:
    ManualClock();
    ~ManualClock() override;

    double wallSeconds() const override { return m_wall; }
    double uptime() const override { return m_uptime; }
    double continuous() const override { return m_continuous; }

    QCoro::Task<> sleep(Seconds duration, CancelToken token) override;

    // Moves all three clocks forward by `step`. Due sleeps end one at a time in deadline order
    // (then in the order they began), with the clocks set to that deadline; after each the woken
    // code gets one event-loop turn to run to its next wait, so a loop that sleeps again within
    // `step` wakes again. Begins with one turn too, so tasks started just before are waiting.
    QCoro::Task<> advance(Seconds step);
    // The machine slept for `duration`: wall and continuous time move, uptime does not.
    void passAsleep(Seconds duration);
    // The wall clock was set; the other clocks keep their readings.
    void setWallSeconds(double seconds) { m_wall = seconds; }
    // How many sleeps are waiting.
    int sleeping() const { return static_cast<int>(m_sleeps.size()); }

private:
    struct PendingSleep {
        double deadline;
        quint64 order;
        std::unique_ptr<TaskNotifier> wake;
    };

    void moveBy(double seconds);
    void forget(quint64 order);

    // Read from other threads too (samplers that run off the main thread); moved on the main thread.
    std::atomic<double> m_wall = 1'700'000'000.0;
    std::atomic<double> m_uptime = 1000.0;
    std::atomic<double> m_continuous = 1000.0;
    quint64 m_nextOrder = 0;
    std::vector<PendingSleep> m_sleeps;
};
