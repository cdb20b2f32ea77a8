#include "platform/X11InputShape.h"

#include "platform/detail/XcbConnection.h"

#include <QCoreApplication>
#include <QRect>
#include <QWindow>

#include <xcb/shape.h>

namespace {

// The smallest rectangle holding every rectangle of the shape, as the server reports its extents.
QRect extentsOf(const std::vector<xcb_rectangle_t>& shape, xcb_point_t offset)
{
    QRect extents;
    for (const xcb_rectangle_t& each : shape)
        extents |= QRect(each.x + offset.x, each.y + offset.y, each.width, each.height);
    return extents;
}

}  // namespace

X11InputShape::X11InputShape()
{
    m_connection = xcb::connection();
    m_hasShape = m_connection && xcb::hasShape(m_connection);
    if (!available())
        return;
    m_shapeNotify = xcb_get_extension_data(m_connection, &xcb_shape_id)->first_event + XCB_SHAPE_NOTIFY;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11InputShape::~X11InputShape()
{
    if (available() && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11InputShape::setInputRegion(QWindow& window, const std::optional<QRegion>& region)
{
    if (!available())
        return;
    const auto id = xcb_window_t(window.winId());
    Shaped& shaped = m_windows[id];
    shaped.shape = xcb::shapeRectangles(window, region);
    xcb::setShape(m_connection, XCB_SHAPE_SK_INPUT, id, shaped.shape);
    shapeFrame(id, shaped);
}

void X11InputShape::shapeFrame(xcb_window_t window, Shaped& shaped)
{
    const xcb_window_t frame = xcb::topLevelOf(m_connection, window);
    if (frame == window) {
        shaped.frame = XCB_WINDOW_NONE;
        return;
    }
    if (frame != shaped.frame) {
        shaped.frame = frame;
        // The manager may change the frame's shape later (some do as the window is resized).
        xcb_shape_select_input(m_connection, frame, true);
        const auto origin = xcb::owned(xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, frame, 0, 0), nullptr));
        shaped.offset = origin ? xcb_point_t{origin->dst_x, origin->dst_y} : xcb_point_t{0, 0};
    }
    xcb::setShape(m_connection, XCB_SHAPE_SK_INPUT, frame, shaped.shape, shaped.offset);
}

void X11InputShape::frameShapeChanged(const xcb_shape_notify_event_t& event)
{
    if (event.shape_kind != XCB_SHAPE_SK_INPUT)
        return;
    for (auto& [window, shaped] : m_windows) {
        if (shaped.frame != event.affected_window || !shaped.shape)
            continue;
        // Our own shape comes back too: only another one is replaced.
        const QRect extents(event.extents_x, event.extents_y, event.extents_width, event.extents_height);
        if (!event.shaped || extents != extentsOf(*shaped.shape, shaped.offset))
            xcb::setShape(m_connection, XCB_SHAPE_SK_INPUT, shaped.frame, shaped.shape, shaped.offset);
    }
}

bool X11InputShape::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_windows.empty())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_REPARENT_NOTIFY) {
        const auto* reparent = static_cast<const xcb_reparent_notify_event_t*>(message);
        if (const auto shaped = m_windows.find(reparent->window); shaped != m_windows.end()) {
            shaped->second.frame = XCB_WINDOW_NONE;
            shapeFrame(shaped->first, shaped->second);
        }
    } else if (type == XCB_DESTROY_NOTIFY) {
        m_windows.erase(static_cast<const xcb_destroy_notify_event_t*>(message)->window);
    } else if (type == m_shapeNotify) {
        frameShapeChanged(*static_cast<const xcb_shape_notify_event_t*>(message));
    }
    // The events are Qt's as well.
    return false;
}
