#pragma once

#include "attentionviews/detail/SymbolTag.h"

#include <QObject>
#include <QTimer>

#include <functional>

// The countdowns of the attention views: whole seconds left until a deadline, drawn as the number
// and "s" on a faint capsule, in the negative colour once few seconds remain.

// The seconds left until `deadline` from `now` (both seconds since 1970), rounded up; 0 once the
// deadline is not strictly later. A count too large for 64 bits stops at the largest.
qint64 remainingSeconds(double deadline, double now);

// How a countdown capsule is drawn.
inline constexpr SymbolTagLook CountdownLook{.textPoints = 10.5, .weight = QFont::DemiBold, .monospacedDigits = true,
                                             .horizontalPadding = 6, .verticalPadding = 2};
// Shows `remaining` on the tag: faint above `urgentAt` seconds, negative at it and below.
void showCountdown(SymbolTag& tag, qint64 remaining, qint64 urgentAt);

// Calls `tick` once a second while `owner` is shown, and at once each time it is shown, so a
// countdown redraws only while someone can see it.
class SecondTicker final : public QObject {
    Q_OBJECT

public:
    SecondTicker(QWidget* owner, std::function<void()> tick);

    bool isTicking() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_tick;
    QTimer m_timer;
};
