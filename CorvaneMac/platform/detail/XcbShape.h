#pragma once

#include <xcb/xcb.h>

#include <optional>

class QRegion;
class QWindow;

namespace xcb {

// Whether the server has the X shape extension.
bool hasShape(xcb_connection_t* connection);
// Sets one shape kind (XCB_SHAPE_SK_INPUT, _BOUNDING) of the window to a region in its logical
// coordinates; none restores the default shape, the whole window.
void setShape(xcb_connection_t* connection, std::uint8_t kind, QWindow& window, const std::optional<QRegion>& region);

}  // namespace xcb
