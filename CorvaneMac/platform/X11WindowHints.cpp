#include "platform/X11WindowHints.h"

#include "platform/detail/XcbConnection.h"

#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <initializer_list>

namespace {

constexpr uint32_t AllDesktops = 0xFFFFFFFF;
constexpr uint32_t StateRemove = 0;
constexpr uint32_t StateAdd = 1;
// The request comes from an ordinary application.
constexpr uint32_t SourceApplication = 1;

void sendToRoot(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(connection, false, xcb::rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

std::optional<uint32_t> currentDesktop(xcb_connection_t* connection)
{
    const auto values = xcb::cardinals(connection, xcb::rootWindow(connection),
                                       xcb::atom(connection, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    if (!values || values->empty())
        return std::nullopt;
    return values->front();
}

// Qt merges what it finds here with its own states when it maps the window.
void writeUnmappedState(xcb_connection_t* connection, xcb_window_t window, bool on, xcb_atom_t stateAtom,
                        std::initializer_list<xcb_atom_t> changed)
{
    std::vector<uint32_t> states = xcb::cardinals(connection, window, stateAtom, XCB_ATOM_ATOM).value_or(std::vector<uint32_t>{});
    for (const xcb_atom_t atom : changed) {
        std::erase(states, atom);
        if (on)
            states.push_back(atom);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, stateAtom, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
}

}  // namespace

namespace X11WindowHints {

void setSticky(QWindow& window, bool sticky)
{
    xcb_connection_t* connection = xcb::connection();
    if (!connection)
        return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t stateAtom = xcb::atom(connection, "_NET_WM_STATE");
    const xcb_atom_t stickyAtom = xcb::atom(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t desktopAtom = xcb::atom(connection, "_NET_WM_DESKTOP");
    const std::optional<uint32_t> desktop = sticky ? std::optional(AllDesktops) : currentDesktop(connection);
    if (window.isVisible()) {
        sendToRoot(connection, id, stateAtom, {sticky ? StateAdd : StateRemove, stickyAtom, 0, SourceApplication, 0});
        if (desktop)
            sendToRoot(connection, id, desktopAtom, {*desktop, SourceApplication, 0, 0, 0});
    } else {
        writeUnmappedState(connection, id, sticky, stateAtom, {stickyAtom});
        if (desktop)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktopAtom, XCB_ATOM_CARDINAL, 32, 1, &*desktop);
    }
    xcb_flush(connection);
}

void skipTaskbarAndPager(QWindow& window)
{
    xcb_connection_t* connection = xcb::connection();
    if (!connection)
        return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t stateAtom = xcb::atom(connection, "_NET_WM_STATE");
    const xcb_atom_t taskbar = xcb::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t pager = xcb::atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (window.isVisible()) {
        sendToRoot(connection, id, stateAtom, {StateAdd, taskbar, pager, SourceApplication, 0});
    } else {
        writeUnmappedState(connection, id, true, stateAtom, {taskbar, pager});
        // A manager that let the window go may clear the state after this; asked once the map
        // request is out, it handles the request after taking the window.
        QTimer::singleShot(0, &window, [window = QPointer(&window)] {
            if (window && window->isVisible())
                skipTaskbarAndPager(*window);
        });
    }
    xcb_flush(connection);
}

bool onCurrentDesktop(const QWindow& window)
{
    xcb_connection_t* connection = xcb::connection();
    if (!connection || !window.handle())
        return true;
    const auto desktop = xcb::cardinals(connection, xcb_window_t(window.winId()),
                                        xcb::atom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    const auto current = currentDesktop(connection);
    if (!desktop || desktop->empty() || !current)
        return true;
    return desktop->front() == AllDesktops || desktop->front() == *current;
}

}  // namespace X11WindowHints
