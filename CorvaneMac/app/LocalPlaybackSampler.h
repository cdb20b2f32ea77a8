#pragma once

#include "live/MacLocalPlayback.h"

#include <QObject>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Samples the local speaker agent's state while a surface shows it: a reading at once, then one
// every interval, all taken on a thread of the sampler's own, so that an unchanged agent costs the
// main thread nothing. A reading is handed over (sampled(), on the main thread) only when it
// differs from the one the receiver holds: the last one handed over, or the one the receiver says
// it took from elsewhere (setHeld). Main thread only, apart from the read function.
class LocalPlaybackSampler final : public QObject {
    Q_OBJECT

public:
    // Reads the agent's state; called on the sampler's thread only.
    using Read = std::function<std::optional<MacLocalPlayback>()>;

    explicit LocalPlaybackSampler(Read read, QObject* parent = nullptr);
    ~LocalPlaybackSampler() override;

    // Starts sampling, or only takes the new interval when already sampling.
    void start(std::chrono::milliseconds interval);
    // Stops sampling; a reading taken before, not yet handed over, is dropped.
    void stop();
    bool running() const { return m_running; }
    std::chrono::milliseconds interval() const { return m_interval; }

    // The reading the receiver holds now; later readings equal to it are not handed over.
    void setHeld(const std::optional<MacLocalPlayback>& reading);

Q_SIGNALS:
    // A reading that differs from the one held; the receiver holds it from now on.
    void sampled(const std::optional<MacLocalPlayback>& reading);

private:
    class Worker;

    void deliver(quint64 run, const std::optional<MacLocalPlayback>& reading);

    QThread m_thread;
    Worker* m_worker;  // lives on m_thread; deleted when the thread ends
    bool m_running = false;
    quint64 m_run = 0;
    std::chrono::milliseconds m_interval{0};
};
