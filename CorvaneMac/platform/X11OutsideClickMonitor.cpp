#include "platform/X11OutsideClickMonitor.h"

#include "platform/detail/XInputRootEvents.h"
#include "platform/detail/XcbConnection.h"

#include <QCoreApplication>
#include <QCursor>

#include <xcb/xinput.h>

#include <algorithm>

namespace {

constexpr std::uint32_t LeftButton = 1;
constexpr std::uint32_t RightButton = 3;
// A frame, a container inside it and the client: deep enough for the managers that nest.
constexpr int FrameDepth = 3;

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
    m_typeAtom = xcb::atom(m_connection, "_NET_WM_WINDOW_TYPE");
    m_dockAtom = xcb::atom(m_connection, "_NET_WM_WINDOW_TYPE_DOCK");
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
        Q_EMIT pressed(QCursor::pos(), press->detail == LeftButton ? Qt::LeftButton : Qt::RightButton,
                       targetUnderPointer());
    // Qt has no use for raw presses, but they are its to see all the same.
    return false;
}

OutsideClickMonitor::Target X11OutsideClickMonitor::targetUnderPointer() const
{
    const auto pointer = xcb::owned(xcb_query_pointer_reply(
        m_connection, xcb_query_pointer(m_connection, xcb::rootWindow(m_connection)), nullptr));
    if (!pointer || pointer->child == XCB_WINDOW_NONE)
        return Target::elsewhere;  // the desktop itself
    const auto attributes = xcb::owned(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, pointer->child), nullptr));
    if (attributes && attributes->override_redirect)
        return Target::shell;
    return isDock(pointer->child, FrameDepth) ? Target::shell : Target::elsewhere;
}

bool X11OutsideClickMonitor::isDock(std::uint32_t window, int depth) const
{
    if (const auto types = xcb::cardinals(m_connection, window, m_typeAtom, XCB_ATOM_ATOM))
        return std::ranges::find(*types, m_dockAtom) != types->end();
    if (depth == 0)
        return false;
    const auto tree = xcb::owned(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::any_of(children, children + xcb_query_tree_children_length(tree.get()),
                       [this, depth](xcb_window_t child) { return isDock(child, depth - 1); });
}
