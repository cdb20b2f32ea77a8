#include "shell/MacPanelPointerDispatch.h"

#include "platform/Clock.h"

#include <QPointer>
#include <QTimer>

MacPanelPointerDispatch::MacPanelPointerDispatch(const Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock)
{
}

void MacPanelPointerDispatch::dispatch(quintptr window, Qt::MouseButton button, bool mouseDown)
{
    const PointerEvent event{++m_lastSerial, m_clock.uptime(), window, button};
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
