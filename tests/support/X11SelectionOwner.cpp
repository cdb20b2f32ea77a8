/*
 * Owns an X selection through a connection and a window of its own and hands the text to clients
 * that ask for it. The constructor takes the selection and then starts a thread that answers
 * requests until the destructor sets m_stop. The constructor makes its X calls before that thread
 * starts and the destructor after joining it.
 */
#include "support/X11SelectionOwner.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// The 0 creates the atom if the server does not know it yet. A failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

}  // namespace

X11SelectionOwner::X11SelectionOwner(const char* selection, QByteArray text)
    : m_connection(xcb_connect(nullptr, nullptr), &xcb_disconnect)
    , m_text(std::move(text))
{
    xcb_connection_t* c = m_connection.get();
    // Without a display no thread is started, which the destructor allows for by checking
    // joinable().
    if (xcb_connection_has_error(c))
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    m_window = xcb_generate_id(c);
    // The window is never mapped; it exists because a selection must be owned by a window.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const xcb_atom_t taken = atom(c, selection);
    xcb_set_selection_owner(c, m_window, taken, XCB_CURRENT_TIME);
    // Setting the owner brings no reply, so asking the server back is what shows whether it
    // worked.
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, taken), nullptr);
    m_owns = owner && owner->owner == m_window;
    std::free(owner);
    m_thread = std::thread([this] { serve(); });
}

X11SelectionOwner::~X11SelectionOwner()
{
    // The flag must be set before the join, or serve() would never return. Destroying the window
    // then gives up the selection if it is still owned.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_connection && !xcb_connection_has_error(m_connection.get()) && m_window) {
        xcb_destroy_window(m_connection.get(), m_window);
        xcb_flush(m_connection.get());
    }
}

void X11SelectionOwner::serve()
{
    xcb_connection_t* c = m_connection.get();
    const xcb_atom_t targets = atom(c, "TARGETS");
    const xcb_atom_t offered[] = {atom(c, "UTF8_STRING"), XCB_ATOM_STRING, atom(c, "text/plain;charset=utf-8")};
    while (!m_stop) {
        // Polling instead of blocking lets the loop look at m_stop about every 2 ms while idle.
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // The top bit marks events sent by another client and is no part of the type.
        const uint8_t type = event->response_type & ~0x80;
        if (type == XCB_SELECTION_CLEAR) {
            m_owns = false;
        } else if (type == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            // Older clients may name no property; by convention the target atom then serves as the
            // property.
            xcb_atom_t property = request->property ? request->property : request->target;
            if (request->target == targets) {
                // TARGETS asks which formats are on offer: itself and the three text ones, four
                // 32-bit atoms. The text formats all receive the same bytes.
                xcb_atom_t list[] = {targets, offered[0], offered[1], offered[2]};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32, 4, list);
            } else if (std::find(std::begin(offered), std::end(offered), request->target) != std::end(offered)) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, request->target, 8,
                                    m_text.size(), m_text.constData());
            } else {
                // A notification with no property tells the requestor that the conversion was
                // refused.
                property = XCB_ATOM_NONE;
            }
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = m_owns ? property : xcb_atom_t(XCB_ATOM_NONE);
            // Sent after the property is written, because the requestor reads the property once
            // this event arrives.
            xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        }
        std::free(event);
        // Polling does not send buffered requests, so without the flush the answer could stay in
        // the buffer.
        xcb_flush(c);
    }
}
