#include "platform/X11WindowHints.h"

#include "platform/detail/XcbConnection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QHash>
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


std::optional<uint32_t> firstValue(xcb_connection_t* connection, xcb_window_t window, const char* property, const char* type)
{
    const auto values = xcb::cardinals(connection, window, xcb::atom(connection, property), xcb::atom(connection, type));
    if (!values || values->empty())
        return std::nullopt;
    return values->front();
}

// Normal or iconic: the manager has taken the window and only hears state changes through the root.
bool managed(xcb_connection_t* connection, xcb_window_t window)
{
    constexpr uint32_t NormalState = 1;
    constexpr uint32_t IconicState = 3;
    const std::optional<uint32_t> state = firstValue(connection, window, "WM_STATE", "WM_STATE");
    return state == NormalState || state == IconicState;
}

// Asks for the skip states in the form the window's current state takes. A window that is being
// shown may still be let go of by the manager (it drops the states then), so this runs again on
// every change of the states or of the manager's hold, see SkipStateKeeper. True when it asked
// the manager.
bool ensureSkipState(xcb_connection_t* connection, xcb_window_t window, bool mappedByUs)
{
    const xcb_atom_t stateAtom = xcb::atom(connection, "_NET_WM_STATE");
    const xcb_atom_t taskbar = xcb::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t pager = xcb::atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    const std::vector<uint32_t> states = xcb::cardinals(connection, window, stateAtom, XCB_ATOM_ATOM).value_or(std::vector<uint32_t>{});
    if (std::ranges::find(states, taskbar) != states.end() && std::ranges::find(states, pager) != states.end())
        return false;
    const bool asks = mappedByUs && managed(connection, window);
    if (asks)
        sendToRoot(connection, window, stateAtom, {StateAdd, taskbar, pager, SourceApplication, 0});
    else
        writeUnmappedState(connection, window, true, stateAtom, {taskbar, pager});
    xcb_flush(connection);
    return asks;
}

// The manager may handle a hide after the window was shown again: it then drops the states of a
// window we have already mapped, and reads them as it takes the window back. Whatever the order,
// each change of _NET_WM_STATE or WM_STATE of a shown window brings its skip states back. The
// manager is asked once each time it takes the window, so one that refuses the states is not
// asked over and over.
class SkipStateKeeper final : public QAbstractNativeEventFilter {
public:
    static SkipStateKeeper& instance()
    {
        static SkipStateKeeper* keeper = [] {
            auto* created = new SkipStateKeeper;
            QCoreApplication::instance()->installNativeEventFilter(created);
            return created;
        }();
        return *keeper;
    }

    void keep(QWindow& window)
    {
        const auto id = xcb_window_t(window.winId());
        if (m_windows.contains(id))
            return;
        m_windows.insert(id, Kept{&window, false});
        QObject::connect(&window, &QObject::destroyed, QCoreApplication::instance(), [this, id] { m_windows.remove(id); });
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const xcb_property_notify_event_t* notify = xcb::propertyNotify(eventType, message);
        if (!notify)
            return false;
        const auto kept = m_windows.find(notify->window);
        const QWindow* window = kept == m_windows.end() ? nullptr : kept->window;
        xcb_connection_t* connection = xcb::connection();
        // A window made again under a new id leaves its old id behind.
        if (!window || !window->isVisible() || !connection || xcb_window_t(window->winId()) != notify->window)
            return false;
        if (notify->atom == xcb::atom(connection, "WM_STATE"))
            kept->asked = false;
        else if (notify->atom != xcb::atom(connection, "_NET_WM_STATE"))
            return false;
        if (!kept->asked)
            kept->asked = ensureSkipState(connection, notify->window, true);
        return false;
    }

private:
    struct Kept {
        const QWindow* window;
        bool asked;  // since the manager last changed its hold on the window
    };
    QHash<xcb_window_t, Kept> m_windows;
};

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
    SkipStateKeeper::instance().keep(window);
    ensureSkipState(connection, xcb_window_t(window.winId()), window.isVisible());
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
