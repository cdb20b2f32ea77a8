#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace xcb {

// Selects or releases XInput 2 events of the master devices on the root window of Qt's connection.
// The server keeps one mask per window and device for each client, and a new selection replaces
// the old one; so every layer of the application adds and releases its own bits here, and the
// selection sent is what all of them hold. False when the server refused; nothing changes then.
bool selectRootInputEvents(xcb_connection_t* connection, std::uint32_t bits, bool on);

}  // namespace xcb
