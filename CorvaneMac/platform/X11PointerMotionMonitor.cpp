#include "platform/X11PointerMotionMonitor.h"

#include "platform/detail/XInputRootEvents.h"
#include "platform/detail/XcbConnection.h"

#include <QCoreApplication>

#include <xcb/xinput.h>

X11PointerMotionMonitor::X11PointerMotionMonitor(QObject* parent)
    : PointerMotionMonitor(parent), m_connection(xcb::connection())
{
    if (!m_connection)
        return;
    const std::optional<std::uint8_t> opcode = xcb::inputOpcode(m_connection);
    if (!opcode) {
        m_connection = nullptr;
        return;
    }
    m_opcode = *opcode;
}

X11PointerMotionMonitor::~X11PointerMotionMonitor()
{
    if (m_starts == 0)
        return;
    m_starts = 1;
    stop();
}

bool X11PointerMotionMonitor::start()
{
    if (!m_connection)
        return false;
    if (m_starts == 0) {
        if (!xcb::selectRootInputEvents(m_connection, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION, true))
            return false;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ++m_starts;
    return true;
}

void X11PointerMotionMonitor::stop()
{
    if (m_starts == 0 || --m_starts > 0)
        return;
    if (xcb::connection() == m_connection)
        xcb::selectRootInputEvents(m_connection, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION, false);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11PointerMotionMonitor::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (xcb::inputEventType(eventType, message, m_opcode) == XCB_INPUT_RAW_MOTION)
        Q_EMIT moved();
    // Raw motion is of no use to Qt, but it is its to see all the same.
    return false;
}
