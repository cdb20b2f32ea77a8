#include "platform/X11InputShape.h"

#include "platform/detail/XcbConnection.h"

#include <QRegion>
#include <QWindow>

#include <xcb/shape.h>

#include <vector>

X11InputShape::X11InputShape()
{
    m_connection = xcb::connection();
    if (!m_connection)
        return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_shape_id);
    m_hasShape = extension && extension->present;
}

void X11InputShape::setInputRegion(QWindow& window, const std::optional<QRegion>& region)
{
    if (!available())
        return;
    const auto id = xcb_window_t(window.winId());
    if (!region) {
        // No mask restores the default shape: the whole window.
        xcb_shape_mask(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_PIXMAP_NONE);
        xcb_flush(m_connection);
        return;
    }
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& rect : *region) {
        const QRect pixels = xcb::devicePixels(rect, window.devicePixelRatio());
        rectangles.push_back({int16_t(pixels.x()), int16_t(pixels.y()), uint16_t(pixels.width()), uint16_t(pixels.height())});
    }
    xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                         uint32_t(rectangles.size()), rectangles.data());
    xcb_flush(m_connection);
}
