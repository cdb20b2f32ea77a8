#pragma once

#include <xcb/xcb.h>

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace xcb {

// Selects or releases XInput 2 events of the master devices on the root window of Qt's connection.
// The server keeps one mask per window and device for each client, and a new selection replaces
// the old one; so every layer of the application adds and releases its own bits here, and the
// selection sent is what all of them hold. False when the server refused; nothing changes then.
bool selectRootInputEvents(xcb_connection_t* connection, std::uint32_t bits, bool on);

// The major opcode of the XInput extension; none when the server lacks it.
std::optional<std::uint8_t> inputOpcode(xcb_connection_t* connection);

// The XInput event type of a native event that Qt hands its filters, when it is an XInput event
// (of the extension with that opcode); none otherwise.
std::optional<std::uint16_t> inputEventType(const QByteArray& eventType, const void* message, std::uint8_t opcode);

}  // namespace xcb
