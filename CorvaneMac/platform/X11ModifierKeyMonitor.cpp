#include "platform/X11ModifierKeyMonitor.h"

#include "platform/detail/ModifierKeysyms.h"
#include "platform/detail/XcbClientConnection.h"
#include "platform/detail/XcbConnection.h"

#include <xcb/xinput.h>

X11ModifierKeyMonitor::X11ModifierKeyMonitor(QObject* parent)
    : ModifierKeyMonitor(parent)
    , m_x11(new XcbClientConnection([this](const xcb_generic_event_t& event) { handleEvent(event); }, this))
{
    xcb_connection_t* connection = m_x11->get();
    if (!connection)
        return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return;
    // A client speaks XInput 2 only once it has said which version it knows.
    const auto version =
        xcb::owned(xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (version && version->major_version >= 2)
        m_inputOpcode = extension->major_opcode;
}

X11ModifierKeyMonitor::~X11ModifierKeyMonitor()
{
    stop();
}

bool X11ModifierKeyMonitor::start()
{
    if (m_running)
        return true;
    if (m_inputOpcode == 0)
        return false;
    readKeyboardMapping();
    if (!selectRawKeys(true))
        return false;
    m_down = readKeysDown();
    m_running = true;
    return true;
}

void X11ModifierKeyMonitor::stop()
{
    if (!m_running)
        return;
    m_running = false;
    selectRawKeys(false);
}

ModifierKeys X11ModifierKeyMonitor::heldModifiers()
{
    if (!m_x11->get())
        return {};
    m_down = readKeysDown();
    return modifiersOf(m_down);
}

bool X11ModifierKeyMonitor::selectRawKeys(bool on)
{
    struct {
        xcb_input_event_mask_t header;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE)
                   : 0u};
    xcb_connection_t* connection = m_x11->get();
    const auto error = xcb::owned(xcb_request_check(
        connection, xcb_input_xi_select_events_checked(connection, m_x11->root(), 1, &selection.header)));
    return !error;
}

void X11ModifierKeyMonitor::readKeyboardMapping()
{
    m_roles.fill({});
    xcb_connection_t* connection = m_x11->get();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto mapping = xcb::owned(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (!mapping || mapping->keysyms_per_keycode == 0)
        return;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKey = mapping->keysyms_per_keycode;
    const int keys = xcb_get_keyboard_mapping_keysyms_length(mapping.get()) / perKey;
    bool hasRightAlt = false;
    for (int index = 0; index < keys; ++index) {
        const std::uint32_t keysym = symbols[index * perKey];
        m_roles[std::size_t(setup->min_keycode + index)] = {keysyms::isModifier(keysym), keysym == keysyms::Escape,
                                                            keysyms::modifiersOf(keysym)};
        hasRightAlt = hasRightAlt || keysym == keysyms::AltR || keysym == keysyms::MetaR;
    }
    // Where the layout makes the right Alt key AltGr, that key is right Option.
    if (hasRightAlt)
        return;
    for (int index = 0; index < keys; ++index) {
        if (symbols[index * perKey] == keysyms::Level3Shift)
            m_roles[std::size_t(setup->min_keycode + index)].modifiers = ModifierKey::rightOption;
    }
}

X11ModifierKeyMonitor::KeySet X11ModifierKeyMonitor::readKeysDown() const
{
    KeySet down;
    xcb_connection_t* connection = m_x11->get();
    const auto keymap = xcb::owned(xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr));
    if (!keymap)
        return down;
    for (std::size_t keycode = 0; keycode < down.size(); ++keycode)
        down[keycode] = (keymap->keys[keycode / 8] >> (keycode % 8)) & 1;
    return down;
}

ModifierKeys X11ModifierKeyMonitor::modifiersOf(const KeySet& keys) const
{
    ModifierKeys held;
    for (std::size_t keycode = 0; keycode < keys.size(); ++keycode) {
        if (keys[keycode])
            held |= m_roles[keycode].modifiers;
    }
    return held;
}

void X11ModifierKeyMonitor::handleEvent(const xcb_generic_event_t& event)
{
    if (!m_running)
        return;
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        // Another layout: the keys held keep their codes, but may now be other keys.
        readKeyboardMapping();
        return;
    }
    if (type != XCB_GE_GENERIC)
        return;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != m_inputOpcode
        || (generic.event_type != XCB_INPUT_RAW_KEY_PRESS && generic.event_type != XCB_INPUT_RAW_KEY_RELEASE))
        return;
    const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
    handleRawKey(raw.detail, generic.event_type == XCB_INPUT_RAW_KEY_PRESS);
}

void X11ModifierKeyMonitor::handleRawKey(std::uint32_t keycode, bool pressed)
{
    if (keycode >= m_down.size())
        return;
    m_down[keycode] = pressed;
    const KeyRole& role = m_roles[keycode];
    if (!role.modifier) {
        if (pressed && role.escape)
            Q_EMIT escapePressed();
        else if (pressed)
            Q_EMIT keyPressed();
        return;
    }
    if (role.modifiers)
        Q_EMIT modifierKeyChanged(modifiersOf(m_down));
}
