#pragma once

#include <optional>

// What the X11 system tray (the owner of _NET_SYSTEM_TRAY_S0) tells its icons about itself.
namespace X11SystemTray {

// Whether the tray is dark, from the foreground colour it asks icons to draw in
// (_NET_SYSTEM_TRAY_COLORS): a light foreground means a dark tray. None without an X11 tray or when
// it names no colours.
std::optional<bool> darkBackground();

}  // namespace X11SystemTray
