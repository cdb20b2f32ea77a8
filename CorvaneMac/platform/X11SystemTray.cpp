#include "platform/X11SystemTray.h"

#include "platform/detail/XcbConnection.h"

#include <QColor>
#include <QWindow>

namespace {

// Red, green and blue of the normal, error, warning and success colours, 16 bits each.
constexpr std::size_t TrayColourValues = 12;
constexpr double Full16 = 65535.0;

xcb_window_t trayOwner(xcb_connection_t* connection)
{
    const auto reply = xcb::owned(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, xcb::atom(connection, "_NET_SYSTEM_TRAY_S0")), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_NONE);
}

}  // namespace

namespace X11SystemTray {

std::optional<bool> darkBackground()
{
    xcb_connection_t* connection = xcb::connection();
    if (!connection)
        return std::nullopt;
    const xcb_window_t owner = trayOwner(connection);
    if (owner == XCB_NONE)
        return std::nullopt;
    const auto colours =
        xcb::cardinals(connection, owner, xcb::atom(connection, "_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL);
    if (!colours || colours->size() < TrayColourValues)
        return std::nullopt;
    const QColor foreground = QColor::fromRgbF(float((*colours)[0] / Full16), float((*colours)[1] / Full16),
                                               float((*colours)[2] / Full16));
    return foreground.lightnessF() > 0.5;
}

std::optional<QRect> screenGeometry(const QWindow& icon)
{
    xcb_connection_t* connection = xcb::connection();
    if (!connection || !icon.handle())
        return std::nullopt;
    const auto translated = xcb::owned(xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, xcb_window_t(icon.winId()), xcb::rootWindow(connection), 0, 0),
        nullptr));
    if (!translated)
        return std::nullopt;
    const qreal ratio = icon.devicePixelRatio();
    QRect item(QPoint(int(translated->dst_x / ratio), int(translated->dst_y / ratio)), icon.size());
    const xcb_window_t tray = xcb::topLevelOf(connection, xcb_window_t(icon.winId()));
    const auto bar = xcb::owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, tray), nullptr));
    if (tray != xcb_window_t(icon.winId()) && bar && bar->width > bar->height) {
        item.setTop(int(bar->y / ratio));
        item.setHeight(int(bar->height / ratio));
    }
    return item;
}

}  // namespace X11SystemTray
