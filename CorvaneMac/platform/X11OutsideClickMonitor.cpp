#include "platform/X11OutsideClickMonitor.h"

#include "platform/detail/XInputRootEvents.h"
#include "platform/detail/XcbConnection.h"

#include <QCoreApplication>
#include <QCursor>

#include <xcb/xinput.h>

namespace {

constexpr std::uint32_t LeftButton = 1;
constexpr std::uint32_t RightButton = 3;

}  // namespace

X11OutsideClickMonitor::X11OutsideClickMonitor(QObject* parent)
    : OutsideClickMonitor(parent)
    , m_connection(xcb::connection())
{
    if (!m_connection)
        return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (!extension || !extension->present) {
        m_connection = nullptr;
        return;
    }
    m_opcode = extension->major_opcode;
}

X11OutsideClickMonitor::~X11OutsideClickMonitor()
{
    stop();
}

bool X11OutsideClickMonitor::start()
{
    if (m_running)
        return true;
    if (!m_connection || !selectRawPresses(true))
        return false;
    m_running = true;
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

void X11OutsideClickMonitor::stop()
{
    if (!m_running)
        return;
    m_running = false;
    selectRawPresses(false);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11OutsideClickMonitor::selectRawPresses(bool on)
{
    // Masks are kept per device: this one for the master devices leaves Qt's own (all devices) alone.
    return xcb::selectRootInputEvents(m_connection, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS, on);
}

bool X11OutsideClickMonitor::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return false;
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
    if (generic->extension != m_opcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return false;
    const auto* press = static_cast<const xcb_input_raw_button_press_event_t*>(message);
    if (press->detail == LeftButton || press->detail == RightButton)
        Q_EMIT pressed(QCursor::pos(), press->detail == LeftButton ? Qt::LeftButton : Qt::RightButton);
    // Qt has no use for raw presses, but they are its to see all the same.
    return false;
}
