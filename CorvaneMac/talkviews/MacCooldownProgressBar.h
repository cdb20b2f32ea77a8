#pragma once

#include "design/MacControlState.h"
#include "design/MacMonospacedDigits.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <functional>

// The automatic-send countdown: a timer line "Sending in 2.3s…" over a track that empties as the
// deadline nears. It only shows the time left; the owner sends, stops and removes it. Redraws 25
// times a second, 4 in low-resource mode.
class MacCooldownProgressBar final : public QWidget {
    Q_OBJECT

public:
    // What one redraw shows at an instant.
    struct Reading {
        double remaining = 0;  // seconds, never negative
        double fraction = 0;   // of the track that is filled, 0 to 1
        QString line;          // the timer line's text

        bool operator==(const Reading&) const = default;
    };

    static constexpr int RedrawMilliseconds = 40;
    static constexpr int LowResourceRedrawMilliseconds = 250;

    // `now` gives the wall-clock instant of each redraw.
    explicit MacCooldownProgressBar(std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc,
                                    QWidget* parent = nullptr);

    void setCountdown(const QDateTime& deadline, double totalDuration, bool showEscapeHint);

    static Reading readingAt(const QDateTime& deadline, double totalDuration, bool showEscapeHint, const QDateTime& now);
    Reading reading() const;
    int redrawInterval() const { return m_redraw.interval(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::function<QDateTime()> m_now;
    QDateTime m_deadline;
    double m_totalDuration = 0;
    bool m_showEscapeHint = false;
    QTimer m_redraw;
    MacControlEnvironment m_environment;
    MacMonospacedDigits m_lineFont{QFont()};
};
