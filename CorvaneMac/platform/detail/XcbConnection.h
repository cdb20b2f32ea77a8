#pragma once

#include <QByteArray>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

// Small helpers over Qt's own X connection for the X11 layers.
namespace xcb {

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> owned(Reply* reply)
{
    return Owned<Reply>(reply, &std::free);
}

// Qt's connection when the application runs on the xcb platform, else null.
xcb_connection_t* connection();
xcb_window_t rootWindow(xcb_connection_t* connection);
// The window's top-level ancestor, the child of the root window that holds it (a window manager's
// frame, say); the window itself when it is one.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window);
xcb_atom_t atom(xcb_connection_t* connection, const char* name);

// A 32-bit property as its values; none when absent or not of that type and format.
std::optional<std::vector<uint32_t>> cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                               xcb_atom_t type);

// The event as a property change when a native event filter was handed one, else null.
const xcb_property_notify_event_t* propertyNotify(const QByteArray& eventType, const void* message);

// The first key code that produces the keysym at any level; 0 when the keyboard has none.
std::uint8_t keycodeFor(xcb_connection_t* connection, std::uint32_t keysym);

// A rectangle in a window's logical coordinates as device pixels, grown outwards to whole pixels.
QRect devicePixels(const QRect& logical, qreal ratio);

}  // namespace xcb
