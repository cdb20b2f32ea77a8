#include "shell/MacPanelPointerDispatch.h"

#include "platform/Clock.h"

#include <QPointer>
#include <QTimer>

MacPanelPointerDispatch::MacPanelPointerDispatch(const Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock)
{
}

namespace {

// A gap this much wider than the narrowest seen means the stamps started again (a new display
// server, or 32-bit milliseconds wrapping), not a late event.
constexpr double StampRestart = 60;

}  // namespace

double MacPanelPointerDispatch::uptimeOf(quint64 eventTime)
{
    const double now = m_clock.uptime();
    if (eventTime == 0)
        return now;
    const double stamp = double(eventTime) / 1000.0;
    // The narrowest gap is that of an event handled the moment it came: a later event that waited
    // keeps the earlier time it was made at.
    const double gap = now - stamp;
    if (!m_stampOffset || gap < *m_stampOffset || gap - *m_stampOffset > StampRestart)
        m_stampOffset = gap;
    return stamp + *m_stampOffset;
}

void MacPanelPointerDispatch::dispatch(quintptr window, Qt::MouseButton button, bool mouseDown, quint64 eventTime)
{
    const PointerEvent event{++m_lastSerial, uptimeOf(eventTime), window, button};
    if (mouseDown)
        m_mouseDown = event;
    m_dispatchingPointer = event;
    // Code reached while the event is handled (a confirmation committed by the click) still sees it.
    QTimer::singleShot(0, this, [this, serial = event.serial, mouseDown] {
        if (!m_dispatchingPointer || m_dispatchingPointer->serial != serial)
            return;
        m_dispatchingPointer.reset();
        if (!mouseDown)
            m_mouseDown.reset();
    });
}

void MacPanelPointerDispatch::clear()
{
    m_mouseDown.reset();
    m_dispatchingPointer.reset();
}

MacPanelState::ConfirmationInput MacPanelPointerDispatch::confirmationInput() const
{
    if (!m_dispatchingPointer)
        return MacPanelState::ConfirmationInput::nonPointer();
    const bool matches = m_mouseDown && m_mouseDown->window == m_dispatchingPointer->window
                         && m_mouseDown->button == m_dispatchingPointer->button
                         && m_mouseDown->time <= m_dispatchingPointer->time;
    return MacPanelState::ConfirmationInput::pointer(matches ? std::optional(m_mouseDown->time) : std::nullopt);
}
