#include "app/LocalPlaybackSampler.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

// The sampling loop on the sampler's thread. `held` is shared with the main thread, which replaces
// it when the receiver took a reading from elsewhere.
class LocalPlaybackSampler::Worker final : public QObject {
public:
    using Deliver = std::function<void(quint64 run, std::optional<MacLocalPlayback> reading)>;

    // The timer is a child, so it moves to the sampler's thread with the worker.
    Worker(Read read, Deliver deliver)
        : m_read(std::move(read)), m_deliver(std::move(deliver)), m_timer(new QTimer(this))
    {
        QObject::connect(m_timer, &QTimer::timeout, this, [this] { sample(); });
    }

    // Sampler's thread only. A new run hands over its first reading whatever is held, since the
    // receiver may have dropped one of the run before.
    void start(quint64 run, std::chrono::milliseconds interval)
    {
        m_timer->setInterval(interval);
        if (m_run == run && m_timer->isActive())
            return;
        m_run = run;
        m_timer->start();
        sample(true);
    }

    void stop() { m_timer->stop(); }

    // Any thread.
    void setHeld(std::optional<MacLocalPlayback> reading)
    {
        const QMutexLocker lock(&m_heldLock);
        m_held = std::move(reading);
    }

private:
    void sample(bool always = false)
    {
        std::optional<MacLocalPlayback> reading = m_read();
        {
            const QMutexLocker lock(&m_heldLock);
            if (reading == m_held && !always)
                return;
            m_held = reading;
        }
        m_deliver(m_run, std::move(reading));
    }

    Read m_read;
    Deliver m_deliver;
    QTimer* m_timer;
    quint64 m_run = 0;
    QMutex m_heldLock;
    std::optional<MacLocalPlayback> m_held;
};

LocalPlaybackSampler::LocalPlaybackSampler(Read read, QObject* parent) : QObject(parent)
{
    // Queued to the main thread, where a stopped or restarted run no longer counts. The sampler
    // outlives its thread, and a call still queued when it goes is dropped with it.
    auto deliver = [sampler = this](quint64 run, std::optional<MacLocalPlayback> reading) {
        QMetaObject::invokeMethod(
            sampler, [sampler, run, reading = std::move(reading)] { sampler->deliver(run, reading); },
            Qt::QueuedConnection);
    };
    m_worker = new Worker(std::move(read), std::move(deliver));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("playback sampler"));
    m_thread.start(QThread::LowPriority);
}

LocalPlaybackSampler::~LocalPlaybackSampler()
{
    m_thread.quit();
    m_thread.wait();
}

void LocalPlaybackSampler::start(std::chrono::milliseconds interval)
{
    if (m_running && interval == m_interval)
        return;
    if (!m_running)
        ++m_run;
    m_running = true;
    m_interval = interval;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, run = m_run, interval] { worker->start(run, interval); });
}

void LocalPlaybackSampler::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_run;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->stop(); });
}

void LocalPlaybackSampler::setHeld(const std::optional<MacLocalPlayback>& reading)
{
    m_worker->setHeld(reading);
}

void LocalPlaybackSampler::deliver(quint64 run, const std::optional<MacLocalPlayback>& reading)
{
    if (m_running && run == m_run)
        Q_EMIT sampled(reading);
}
