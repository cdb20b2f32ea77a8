#pragma once

#include <QRect>

#include <optional>

class QWindow;

// What the X11 system tray (the owner of _NET_SYSTEM_TRAY_S0) tells its icons about itself.
namespace X11SystemTray {

// Whether the tray is dark, from the foreground colour it asks icons to draw in
// (_NET_SYSTEM_TRAY_COLORS): a light foreground means a dark tray. None without an X11 tray or when
// it names no colours.
std::optional<bool> darkBackground();

// Where an icon window that a tray took into itself lies on the screen, in logical pixels: the
// window's own idea of its place is relative to the tray. In a tray along a screen edge (wider
// than tall) the item spans the tray's height, as a status item spans the menu bar, so that what
// hangs below it clears the tray. None off X11.
std::optional<QRect> screenGeometry(const QWindow& icon);

}  // namespace X11SystemTray
