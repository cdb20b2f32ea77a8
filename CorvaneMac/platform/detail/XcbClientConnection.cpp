#include "platform/detail/XcbClientConnection.h"

#include "platform/detail/XcbConnection.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QSocketNotifier>

// The extension's header names a field after a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <utility>

XcbClientConnection::XcbClientConnection(EventHandler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    if (!xcb::connection())
        return;
    int screen = 0;
    m_connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int index = 0; index < screen && roots.rem > 1; ++index)
        xcb_screen_next(&roots);
    m_root = roots.data->root;

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { dispatch(&xcb_poll_for_event); });
    // Waiting for a reply may have read events off the socket already; they are handed on before
    // the event loop sleeps again.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { dispatch(&xcb_poll_for_queued_event); });
}

XcbClientConnection::~XcbClientConnection()
{
    if (!m_connection)
        return;
    delete m_notifier;  // before its socket closes
    xcb_disconnect(m_connection);
}

void XcbClientConnection::sync()
{
    if (m_connection)
        xcb::owned(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

bool XcbClientConnection::useDetectableAutoRepeat()
{
    if (!m_connection)
        return false;
    const auto extension = xcb::owned(xcb_xkb_use_extension_reply(
        m_connection, xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (!extension || !extension->supported)
        return false;
    constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    const auto flags = xcb::owned(xcb_xkb_per_client_flags_reply(
        m_connection, xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    return flags && (flags->value & flag);
}

void XcbClientConnection::dispatch(xcb_generic_event_t* (*next)(xcb_connection_t*))
{
    if (!m_connection)
        return;
    // A handler may end the owner, and with it this connection.
    const QPointer<XcbClientConnection> guard(this);
    while (xcb_generic_event_t* event = next(m_connection)) {
        const auto owned = xcb::owned(event);
        m_handler(*event);
        if (!guard)
            return;
    }
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
}
