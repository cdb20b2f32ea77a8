#include "platform/X11BoundingShape.h"

#include "platform/detail/XcbConnection.h"
#include "platform/detail/XcbShape.h"

#include <xcb/shape.h>

X11BoundingShape::X11BoundingShape() : m_connection(xcb::connection())
{
    m_available = m_connection && xcb::hasShape(m_connection);
}

void X11BoundingShape::setBoundingRegion(QWindow& window, const std::optional<QRegion>& region)
{
    if (m_available)
        xcb::setShape(m_connection, XCB_SHAPE_SK_BOUNDING, window, region);
}
