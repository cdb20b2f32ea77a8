#include "platform/X11Stacking.h"

#include "platform/detail/XcbConnection.h"

#include <QWindow>

#include <algorithm>

namespace {

constexpr double OpaqueValue = 4294967295.0;

struct Atoms {
    xcb_atom_t type;
    xcb_atom_t tooltip;
    xcb_atom_t dragIcon;
    xcb_atom_t opacity;
    xcb_atom_t state;
    xcb_atom_t hidden;
};

Atoms atoms(xcb_connection_t* connection)
{
    return {xcb::atom(connection, "_NET_WM_WINDOW_TYPE"), xcb::atom(connection, "_NET_WM_WINDOW_TYPE_TOOLTIP"),
            xcb::atom(connection, "_NET_WM_WINDOW_TYPE_DND"), xcb::atom(connection, "_NET_WM_WINDOW_OPACITY"),
            xcb::atom(connection, "_NET_WM_STATE"), xcb::atom(connection, "_NET_WM_STATE_HIDDEN")};
}

bool contains(const std::optional<std::vector<uint32_t>>& values, uint32_t value)
{
    return values && std::find(values->begin(), values->end(), value) != values->end();
}

// Whether the property is absent (none) rather than present in another type or format.
bool absent(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const auto reply = xcb::owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, property, XCB_ATOM_ANY, 0, 0), nullptr));
    return reply && reply->type == XCB_ATOM_NONE;
}

std::optional<QRect> geometryOf(xcb_connection_t* connection, xcb_window_t window)
{
    const auto geometry = xcb::owned(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    const auto origin = xcb::owned(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, xcb::rootWindow(connection), 0, 0), nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

bool onScreen(xcb_connection_t* connection, xcb_window_t window, const Atoms& names)
{
    const auto attributes = xcb::owned(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    if (attributes && attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    return !contains(xcb::cardinals(connection, window, names.state, XCB_ATOM_ATOM), names.hidden);
}

StackedWindow read(xcb_connection_t* connection, xcb_window_t window, const Atoms& names)
{
    StackedWindow entry;
    const auto types = xcb::cardinals(connection, window, names.type, XCB_ATOM_ATOM);
    if (types)
        entry.level = contains(types, names.tooltip) || contains(types, names.dragIcon) ? StackedWindow::Level::pointer
                                                                                        : StackedWindow::Level::normal;
    else if (absent(connection, window, names.type))
        entry.level = StackedWindow::Level::normal;
    const auto opacity = xcb::cardinals(connection, window, names.opacity, XCB_ATOM_CARDINAL);
    if (opacity && !opacity->empty())
        entry.alpha = opacity->front() / OpaqueValue;
    else if (absent(connection, window, names.opacity))
        entry.alpha = 1.0;
    if (const auto geometry = geometryOf(connection, window))
        entry.bounds = QRectF(*geometry);
    return entry;
}

}  // namespace

namespace X11Stacking {

std::optional<QList<StackedWindow>> windowsAbove(const QWindow& window)
{
    xcb_connection_t* connection = xcb::connection();
    if (!connection || !window.handle())
        return std::nullopt;
    const auto stacking = xcb::cardinals(connection, xcb::rootWindow(connection),
                                         xcb::atom(connection, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    if (!stacking)
        return std::nullopt;
    const auto own = std::find(stacking->begin(), stacking->end(), uint32_t(window.winId()));
    if (own == stacking->end())
        return std::nullopt;
    const Atoms names = atoms(connection);
    QList<StackedWindow> above;
    for (auto it = std::next(own); it != stacking->end(); ++it) {
        if (onScreen(connection, *it, names))
            above.append(read(connection, *it, names));
    }
    return above;
}

std::optional<QRect> rootGeometry(const QWindow& window)
{
    xcb_connection_t* connection = xcb::connection();
    if (!connection || !window.handle())
        return std::nullopt;
    return geometryOf(connection, xcb_window_t(window.winId()));
}

}  // namespace X11Stacking
