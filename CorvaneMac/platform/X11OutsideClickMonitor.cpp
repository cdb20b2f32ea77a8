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
    const std::optional<std::uint8_t> opcode = xcb::inputOpcode(m_connection);
    if (!opcode) {
        m_connection = nullptr;
        return;
    }
    m_opcode = *opcode;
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
    if (xcb::inputEventType(eventType, message, m_opcode) != XCB_INPUT_RAW_BUTTON_PRESS)
        return false;
    const auto* press = static_cast<const xcb_input_raw_button_press_event_t*>(message);
    if (press->detail == LeftButton || press->detail == RightButton)
        Q_EMIT pressed(QCursor::pos(), press->detail == LeftButton ? Qt::LeftButton : Qt::RightButton);
    // Qt has no use for raw presses, but they are its to see all the same.
    return false;
}
