#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class MacPortraitArtwork;

// The portrait's animation clock: while visible and moving it ticks once per animation frame,
// exactly at each frame boundary, and publishes the seconds since it started; it never ticks while
// still or hidden. Pausing keeps the start, so on resuming the time counts on from the first start,
// pause included; hiding forgets it. Main thread only.
class MacPortraitClock final : public QObject {
    Q_OBJECT

public:
    // No tick comes sooner than this after the last, seconds.
    static constexpr double LeastDelay = 0.001;

    // now: the system uptime in seconds; fps: frames a second, fixed for the clock's life.
    MacPortraitClock(std::function<double()> now, double fps, QObject* parent = nullptr);

    // The frame rate of the clocks of the portrait views: the shared artwork's, or 50/3 without
    // artwork.
    static double framesPerSecond(const MacPortraitArtwork* shared);
    // The wait from `t` seconds after the start to the next frame boundary, at least LeastDelay.
    static double delayToNextFrame(double t, double fps);

    double fps() const { return m_fps; }
    double elapsed() const { return m_elapsed; }
    bool isStarted() const { return m_started.has_value(); }
    bool isMoving() const { return m_moving; }
    // The delay the pending tick was aimed with, seconds; none when no tick is pending.
    std::optional<double> scheduledDelay() const;

    void update(bool visible, bool moving);
    void stop();

Q_SIGNALS:
    // Each start publishes 0 before the first tick, then each tick the new value.
    void elapsedChanged(double elapsed);

private:
    void schedule();
    void tick();
    void cancelTick();

    const std::function<double()> m_now;
    const double m_fps;
    std::optional<double> m_started;
    double m_elapsed = 0;
    bool m_moving = false;
    QTimer m_timer;
    double m_scheduledDelay = 0;
};
