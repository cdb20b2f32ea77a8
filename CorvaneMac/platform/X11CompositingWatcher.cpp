#include "platform/X11CompositingWatcher.h"

#include "platform/detail/XcbConnection.h"

#include <QCoreApplication>

#include <xcb/xfixes.h>

X11CompositingWatcher::X11CompositingWatcher(QByteArray selection, QObject* parent)
    : CompositingWatcher(parent), m_connection(xcb::connection())
{
    if (!m_connection)
        return;
    m_selection = xcb::atom(m_connection, selection.constData());
    m_active = ownerExists();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return;
    // A client must say which version it speaks before XFixes answers its requests.
    xcb::owned(xcb_xfixes_query_version_reply(
        m_connection, xcb_xfixes_query_version(m_connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    m_firstXFixesEvent = xfixes->first_event;
    m_listener = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_listener, xcb::rootWindow(m_connection), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_xfixes_select_selection_input(m_connection, m_listener, m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(m_connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_watching = true;
    // An owner that came or went between the first look and the selection is seen now.
    m_active = ownerExists();
}

X11CompositingWatcher::~X11CompositingWatcher()
{
    if (!m_watching)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (xcb::connection() == m_connection) {
        xcb_destroy_window(m_connection, m_listener);
        xcb_flush(m_connection);
    }
}

bool X11CompositingWatcher::ownerExists() const
{
    const auto reply =
        xcb::owned(xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr));
    return reply && reply->owner != XCB_NONE;
}

bool X11CompositingWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != m_firstXFixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto* notify = static_cast<const xcb_xfixes_selection_notify_event_t*>(message);
    if (notify->window != m_listener || notify->selection != m_selection)
        return false;
    const bool active = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE;
    if (active != m_active) {
        m_active = active;
        Q_EMIT activeChanged(active);
    }
    // The event is ours alone; Qt has no use for it.
    return true;
}
