#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <vector>

class QRegion;
class QWindow;

namespace xcb {

// A shape as rectangles in device pixels; none is the default shape, the whole window.
using ShapeRectangles = std::optional<std::vector<xcb_rectangle_t>>;

// Whether the server has the X shape extension.
bool hasShape(xcb_connection_t* connection);
// A region in the window's logical coordinates as device pixels, grown outwards to whole pixels.
ShapeRectangles shapeRectangles(const QWindow& window, const std::optional<QRegion>& region);
// Sets one shape kind (XCB_SHAPE_SK_INPUT, _BOUNDING) of the window, its rectangles moved by the
// offset; none restores the default shape.
void setShape(xcb_connection_t* connection, std::uint8_t kind, xcb_window_t window, const ShapeRectangles& shape,
              xcb_point_t offset = {0, 0});
// The same for a region in the window's logical coordinates.
void setShape(xcb_connection_t* connection, std::uint8_t kind, QWindow& window, const std::optional<QRegion>& region);

}  // namespace xcb
