/*
 * Turns a deadline into whole seconds, shows them on a tag, and runs a timer tied to a widget's
 * visibility. The three parts do not call one another; the tick callback is where an owner can
 * join them.
 */
#include "attentionviews/detail/Countdown.h"

#include "design/MacPaletteAliases.h"
#include "platform/StringTable.h"

#include <QEvent>
#include <QWidget>

#include <cmath>
#include <limits>

namespace {

constexpr int TickMilliseconds = 1000;

}  // namespace

qint64 remainingSeconds(double deadline, double now)
{
    // With 2.2 seconds left this gives 3, so 0 appears only at the deadline.
    const double left = std::ceil(deadline - now);
    // The negated test also sends NaN to 0, as comparisons with NaN are false.
    if (!(left > 0))
        return 0;
    // Doubles at and past 2^63 no longer fit; the largest double below it does.
    if (left >= 9'223'372'036'854'775'808.0)
        return std::numeric_limits<qint64>::max();
    return qint64(left);
}

void showCountdown(SymbolTag& tag, qint64 remaining, qint64 urgentAt)
{
    tag.setText(localized("%1s").arg(remaining));
    tag.setInk({remaining > urgentAt ? MacContentPalette::faint : MacContentPalette::negative});
    tag.setFill(PaletteTint{MacContentPalette::ink, 0.06});
}

SecondTicker::SecondTicker(QWidget* owner, std::function<void()> tick)
    : QObject(owner)
    , m_tick(std::move(tick))
{
    m_timer.setInterval(TickMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_tick(); });
    owner->installEventFilter(this);
    // An owner already on screen may get no further Show event, so the timer starts here.
    if (owner->isVisible())
        m_timer.start();
}

bool SecondTicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        m_tick();
        m_timer.start();
    } else if (event->type() == QEvent::Hide) {
        m_timer.stop();
    }
    return QObject::eventFilter(watched, event);
}
