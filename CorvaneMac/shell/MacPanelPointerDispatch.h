#pragma once

#include "shell/MacPanelState.h"

#include <QObject>

#include <optional>

class Clock;

// Remembers the pointer event being dispatched to the panel and the mouse-down that began the
// click, so that a confirmation committed while that event is handled can tell a click from a key
// press. The event in dispatch is forgotten on the next event-loop turn; the mouse-down when its
// mouse-up has been handled. Main thread only.
class MacPanelPointerDispatch final : public QObject {
    Q_OBJECT

public:
    struct PointerEvent {
        quint64 serial = 0;
        // Uptime when the event arrived.
        double time = 0;
        quintptr window = 0;
        Qt::MouseButton button = Qt::NoButton;

        bool operator==(const PointerEvent&) const = default;
    };

    // `clock` must outlive this object.
    explicit MacPanelPointerDispatch(const Clock& clock, QObject* parent = nullptr);

    void dispatch(quintptr window, Qt::MouseButton button, bool mouseDown);
    void clear();
    // Forgets the event in dispatch and keeps the mouse-down.
    void clearDispatchingPointer() { m_dispatchingPointer.reset(); }

    const std::optional<PointerEvent>& mouseDown() const { return m_mouseDown; }
    const std::optional<PointerEvent>& dispatchingPointer() const { return m_dispatchingPointer; }

    // nonPointer outside a pointer event's dispatch; else pointer, with the mouse-down's time when
    // it came from the same window and button no later than the event.
    MacPanelState::ConfirmationInput confirmationInput() const;

private:
    const Clock& m_clock;
    quint64 m_lastSerial = 0;
    std::optional<PointerEvent> m_mouseDown;
    std::optional<PointerEvent> m_dispatchingPointer;
};
