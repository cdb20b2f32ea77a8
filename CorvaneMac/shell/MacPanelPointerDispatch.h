#pragma once

#include "shell/MacPanelState.h"

#include <QObject>

#include <optional>

class Clock;

// Remembers the pointer event being dispatched to the panel and the mouse-down that began the
// click, so that a confirmation committed while that event is handled can tell a click from a key
// press. The event in dispatch is forgotten on the next event-loop turn; the mouse-down when its
// mouse-up has been handled. Times are the events' own, so that a click that waited behind a busy
// main thread keeps the moment it was made. Main thread only.
class MacPanelPointerDispatch final : public QObject {
    Q_OBJECT

public:
    struct PointerEvent {
        quint64 serial = 0;
        // Uptime when the event was made.
        double time = 0;
        quintptr window = 0;
        Qt::MouseButton button = Qt::NoButton;

        bool operator==(const PointerEvent&) const = default;
    };

    // `clock` must outlive this object.
    explicit MacPanelPointerDispatch(const Clock& clock, QObject* parent = nullptr);

    // `eventTime` is the event's time stamp in milliseconds (QInputEvent::timestamp()); 0 for an
    // event without one, which counts as made now.
    void dispatch(quintptr window, Qt::MouseButton button, bool mouseDown, quint64 eventTime = 0);
    void clear();
    // Forgets the event in dispatch and keeps the mouse-down.
    void clearDispatchingPointer() { m_dispatchingPointer.reset(); }

    const std::optional<PointerEvent>& mouseDown() const { return m_mouseDown; }
    const std::optional<PointerEvent>& dispatchingPointer() const { return m_dispatchingPointer; }

    // nonPointer outside a pointer event's dispatch; else pointer, with the mouse-down's time when
    // it came from the same window and button no later than the event.
    MacPanelState::ConfirmationInput confirmationInput() const;

private:
    // The event's time on the clock's uptime.
    double uptimeOf(quint64 eventTime);

    const Clock& m_clock;
    // Uptime minus event time: event stamps count from the display server's own start.
    std::optional<double> m_stampOffset;
    quint64 m_lastSerial = 0;
    std::optional<PointerEvent> m_mouseDown;
    std::optional<PointerEvent> m_dispatchingPointer;
};
