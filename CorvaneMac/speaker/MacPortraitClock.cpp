/*
 * Turns a single-shot timer into a frame clock by aiming each tick anew at the next frame
 * boundary, counted from the stored start. update() sets the start and arms the timer, tick()
 * publishes the elapsed time and arms it again while moving, and hiding or stop() drops both.
 */
#include "speaker/MacPortraitClock.h"

#include "speaker/MacPortraitArtwork.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double FallbackFps = 50.0 / 3.0;

}  // namespace

MacPortraitClock::MacPortraitClock(std::function<double()> now, double fps, QObject* parent)
    : QObject(parent)
    , m_now(std::move(now))
    , m_fps(fps)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MacPortraitClock::tick);
}

double MacPortraitClock::framesPerSecond(const MacPortraitArtwork* shared)
{
    return shared ? shared->manifest().fps : FallbackFps;
}

double MacPortraitClock::delayToNextFrame(double t, double fps)
{
    // At t = 0.1 and 50/3 fps, 1.67 frames have passed, so the next boundary is 2 / fps = 0.12 and
    // the wait 0.02 s.
    const double next = (std::floor(std::max(t, 0.0) * fps) + 1) / fps;
    return std::max(next - t, LeastDelay);
}

std::optional<double> MacPortraitClock::scheduledDelay() const
{
    return m_timer.isActive() ? std::optional(m_scheduledDelay) : std::nullopt;
}

void MacPortraitClock::update(bool visible, bool moving)
{
    m_moving = moving;
    if (!visible) {
        cancelTick();
        m_started.reset();
        return;
    }
    if (!m_started) {
        m_started = m_now();
        m_elapsed = 0;
        Q_EMIT elapsedChanged(m_elapsed);
    }
    // A pending tick is left alone, so repeated updates never push it back.
    if (!moving)
        cancelTick();
    else if (!m_timer.isActive())
        schedule();
}

void MacPortraitClock::stop()
{
    m_moving = false;
    cancelTick();
    m_started.reset();
}

void MacPortraitClock::schedule()
{
    if (!m_started)
        return;
    // Measured from the start rather than from the last tick, so late ticks do not add up to
    // drift.
    m_scheduledDelay = delayToNextFrame(m_now() - *m_started, m_fps);
    // Whole milliseconds, rounded up, so that the tick never lands before the boundary.
    m_timer.start(int(std::ceil(m_scheduledDelay * 1000)));
}

void MacPortraitClock::tick()
{
    if (!m_started)
        return;
    m_elapsed = m_now() - *m_started;
    Q_EMIT elapsedChanged(m_elapsed);
    if (m_moving)
        schedule();
}

void MacPortraitClock::cancelTick()
{
    m_timer.stop();
}
