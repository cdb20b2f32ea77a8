#include "platform/detail/XInputRootEvents.h"

#include "platform/detail/XcbConnection.h"

#include <xcb/xinput.h>

#include <array>

namespace {

// How many holders each bit of the mask has; the main thread alone selects.
std::array<int, 32> holders{};

std::uint32_t heldMask()
{
    std::uint32_t mask = 0;
    for (std::size_t bit = 0; bit < holders.size(); ++bit) {
        if (holders[bit] > 0)
            mask |= std::uint32_t(1) << bit;
    }
    return mask;
}

void count(std::uint32_t bits, int change)
{
    for (std::size_t bit = 0; bit < holders.size(); ++bit) {
        if (bits & (std::uint32_t(1) << bit))
            holders[bit] += change;
    }
}

}  // namespace

namespace xcb {

bool selectRootInputEvents(xcb_connection_t* connection, std::uint32_t bits, bool on)
{
    count(bits, on ? 1 : -1);
    struct {
        xcb_input_event_mask_t header;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, heldMask()};
    const auto error = owned(
        xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, rootWindow(connection), 1, &selection.header)));
    if (error)
        count(bits, on ? -1 : 1);
    return !error;
}

std::optional<std::uint8_t> inputOpcode(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return std::nullopt;
    return extension->major_opcode;
}

std::optional<std::uint16_t> inputEventType(const QByteArray& eventType, const void* message, std::uint8_t opcode)
{
    if (eventType != "xcb_generic_event_t")
        return std::nullopt;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return std::nullopt;
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
    if (generic->extension != opcode)
        return std::nullopt;
    return generic->event_type;
}

}  // namespace xcb
