/*
 * Fetches the contents of an X selection through a short-lived client of its own. readX11Selection
 * names an unmapped window as requestor and asks for the conversion into a property on it;
 * awaitNotify polls for the answer while turning the Qt event loop, and the property is then read
 * back. The atoms are interned with blocking round trips before the request goes out.
 */
#include "support/X11SelectionReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using Reply = std::unique_ptr<void, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const Reply reply(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr),
                      &std::free);
    return reply ? static_cast<xcb_intern_atom_reply_t*>(reply.get())->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Waits for the owner's answer to the conversion; false when none came in time.
bool awaitNotify(xcb_connection_t* connection, std::chrono::milliseconds limit, xcb_atom_t& property)
{
    const QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const Reply owned(event, &std::free);
            // The top bit marks an event sent by another client, which is how an owner delivers
            // its answer, so it is masked off before comparing.
            if ((event->response_type & ~0x80) == XCB_SELECTION_NOTIFY) {
                property = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
                return true;
            }
        }
        QThread::msleep(1);
    }
    return false;
}

}  // namespace

std::optional<QByteArray> readX11Selection(const char* selection, const char* target, std::chrono::milliseconds limit)
{
    // xcb_connect returns an object even on failure, so it is checked for an error and
    // disconnected either way.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                                  &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return std::nullopt;
    xcb_connection_t* c = connection.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const xcb_atom_t into = atom(c, "CORVANE_TEST_SELECTION");
    xcb_convert_selection(c, window, atom(c, selection), atom(c, target), into, XCB_CURRENT_TIME);
    // Polling does not flush, so without this the request could sit in the buffer until the limit
    // expires.
    xcb_flush(c);
    xcb_atom_t property = XCB_ATOM_NONE;
    std::optional<QByteArray> bytes;
    // A notify without a property is a refusal, so there is nothing to fetch.
    if (awaitNotify(c, limit, property) && property != XCB_ATOM_NONE) {
        // Length counts four-byte units: 64 * 1024 * 1024 of them allow 256 MiB.
        const Reply reply(xcb_get_property_reply(
                              c, xcb_get_property(c, 1, window, into, XCB_GET_PROPERTY_TYPE_ANY, 0, 64 * 1024 * 1024),
                              nullptr),
                          &std::free);
        auto* value = static_cast<xcb_get_property_reply_t*>(reply.get());
        // An INCR value announces a transfer in pieces and holds no content, so it gives none.
        if (value && value->type != atom(c, "INCR"))
            bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(value)),
                               xcb_get_property_value_length(value));
    }
    xcb_destroy_window(c, window);
    xcb_flush(c);
    return bytes;
}
