#include "platform/X11ActiveDesktopWatcher.h"

#include "platform/detail/XcbConnection.h"

#include <QCoreApplication>

X11ActiveDesktopWatcher::X11ActiveDesktopWatcher(QObject* parent)
    : ActiveDesktopWatcher(parent)
    , m_connection(xcb::connection())
{
    if (!m_connection)
        return;
    m_root = xcb::rootWindow(m_connection);
    m_currentDesktop = xcb::atom(m_connection, "_NET_CURRENT_DESKTOP");
    selectPropertyChanges();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ActiveDesktopWatcher::~X11ActiveDesktopWatcher()
{
    // The root window's selection stays: it is shared by everything on Qt's connection.
    if (m_connection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11ActiveDesktopWatcher::selectPropertyChanges()
{
    // The mask replaces this connection's whole selection on the root window, so Qt's own is kept.
    const auto attributes = xcb::owned(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, m_root), nullptr));
    if (!attributes || (attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE))
        return;
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
}

bool X11ActiveDesktopWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    const xcb_property_notify_event_t* change = xcb::propertyNotify(eventType, message);
    if (change && change->window == m_root && change->atom == m_currentDesktop && change->state == XCB_PROPERTY_NEW_VALUE)
        Q_EMIT activeDesktopChanged();
    // Qt watches root properties too; the event stays its to see.
    return false;
}
