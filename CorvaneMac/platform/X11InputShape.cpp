#include "platform/X11InputShape.h"

#include "platform/detail/XcbConnection.h"
#include "platform/detail/XcbShape.h"

#include <xcb/shape.h>

X11InputShape::X11InputShape()
{
    m_connection = xcb::connection();
    m_hasShape = m_connection && xcb::hasShape(m_connection);
}

void X11InputShape::setInputRegion(QWindow& window, const std::optional<QRegion>& region)
{
    if (available())
        xcb::setShape(m_connection, XCB_SHAPE_SK_INPUT, window, region);
}
