/*
 * Turns a Qt region into X shape requests: logical rectangles are scaled to device pixels, packed
 * into xcb rectangles and sent for one shape kind. The QWindow overload of setShape runs that
 * whole path; the other takes rectangles already converted. An absent region and an empty one stay
 * distinct throughout: the first restores the default shape, the second sets a shape without any
 * area.
 */
#include "platform/detail/XcbShape.h"

#include "platform/detail/XcbConnection.h"

#include <QRegion>
#include <QWindow>

#include <xcb/shape.h>

namespace xcb {

bool hasShape(xcb_connection_t* connection)
{
    // The reply belongs to xcb's own cache, so it must not be freed.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shape_id);
    return extension && extension->present;
}

ShapeRectangles shapeRectangles(const QWindow& window, const std::optional<QRegion>& region)
{
    if (!region)
        return std::nullopt;
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& rect : *region) {
        const QRect pixels = devicePixels(rect, window.devicePixelRatio());
        rectangles.push_back({int16_t(pixels.x()), int16_t(pixels.y()), uint16_t(pixels.width()), uint16_t(pixels.height())});
    }
    return rectangles;
}

void setShape(xcb_connection_t* connection, std::uint8_t kind, xcb_window_t window, const ShapeRectangles& shape,
              xcb_point_t offset)
{
    if (!shape) {
        // No mask restores the default shape: the whole window.
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, kind, window, 0, 0, XCB_PIXMAP_NONE);
    } else {
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, window, offset.x, offset.y,
                             uint32_t(shape->size()), shape->data());
    }
    // xcb buffers requests; without the flush the new shape could wait for some later one.
    xcb_flush(connection);
}

void setShape(xcb_connection_t* connection, std::uint8_t kind, QWindow& window, const std::optional<QRegion>& region)
{
    setShape(connection, kind, xcb_window_t(window.winId()), shapeRectangles(window, region));
}

}  // namespace xcb
