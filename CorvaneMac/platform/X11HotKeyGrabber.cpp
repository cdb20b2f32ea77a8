#include "platform/X11HotKeyGrabber.h"

#include "platform/detail/XcbClientConnection.h"
#include "platform/detail/XcbConnection.h"

#include <array>

namespace {

constexpr std::uint32_t NumLockKeysym = 0xff7f;
constexpr std::uint32_t EscapeKeysym = 0xff1b;
constexpr std::uint16_t ChordModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// The keysym of the keys a hot key may use; 0 for any other.
std::uint32_t keysym(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 0xffbe + std::uint32_t(key - Qt::Key_F1);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::uint32_t(key - Qt::Key_A) + 'a';
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return std::uint32_t(key);
    return 0;
}

std::uint16_t x11Modifiers(Qt::KeyboardModifiers modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// The modifier that Num Lock sets; the usual Mod2 when the mapping does not say.
std::uint16_t numLockMask(xcb_connection_t* connection)
{
    const std::uint8_t numLock = xcb::keycodeFor(connection, NumLockKeysym);
    const auto mapping = xcb::owned(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping || numLock == 0)
        return XCB_MOD_MASK_2;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int slot = 0; slot < perModifier; ++slot) {
            if (keycodes[modifier * perModifier + slot] == numLock)
                return std::uint16_t(1u << modifier);
        }
    }
    return XCB_MOD_MASK_2;
}

}  // namespace

X11HotKeyGrabber::X11HotKeyGrabber(QObject* parent)
    : HotKeyGrabber(parent)
    , m_x11(new XcbClientConnection([this](const xcb_generic_event_t& event) { handleEvent(event); }, this))
{
    m_x11->useDetectableAutoRepeat();
}

X11HotKeyGrabber::~X11HotKeyGrabber()
{
    release();
}

bool X11HotKeyGrabber::grab(HotKeyChord chord)
{
    release();
    xcb_connection_t* connection = m_x11->get();
    const std::uint32_t symbol = keysym(chord.key);
    if (!connection || symbol == 0)
        return false;
    m_keycode = xcb::keycodeFor(connection, symbol);
    if (m_keycode == 0)
        return false;
    m_escapeKeycode = xcb::keycodeFor(connection, EscapeKeysym);
    m_modifiers = x11Modifiers(chord.modifiers);
    const std::uint16_t numLock = numLockMask(connection);
    m_ignoredModifiers = XCB_MOD_MASK_LOCK | numLock;

    const std::array<std::uint16_t, 4> variants{0, XCB_MOD_MASK_LOCK, numLock, std::uint16_t(XCB_MOD_MASK_LOCK | numLock)};
    std::array<xcb_void_cookie_t, 4> cookies{};
    for (std::size_t index = 0; index < variants.size(); ++index) {
        // Not owner events: the key is reported on the root window even over our own windows.
        cookies[index] = xcb_grab_key_checked(connection, false, m_x11->root(), m_modifiers | variants[index], m_keycode,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    bool refused = false;
    for (std::size_t index = 0; index < variants.size(); ++index) {
        if (const auto error = xcb::owned(xcb_request_check(connection, cookies[index])))
            refused = true;
        else
            m_grabs.push_back({m_keycode, std::uint16_t(m_modifiers | variants[index])});
    }
    if (refused)
        release();
    return !refused;
}

void X11HotKeyGrabber::release()
{
    m_pressed = false;
    if (m_grabs.empty())
        return;
    xcb_connection_t* connection = m_x11->get();
    for (const Grab& grab : m_grabs)
        xcb_ungrab_key(connection, grab.keycode, m_x11->root(), grab.modifiers);
    // Requests of different clients may be handled in any order: the keys are free once this returns.
    m_x11->sync();
    m_grabs.clear();
}

void X11HotKeyGrabber::handleEvent(const xcb_generic_event_t& event)
{
    const std::uint8_t type = event.response_type & 0x7f;
    if (m_grabs.empty() || (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE))
        return;
    // While the chord is down the grab takes every key; only the chord's own key and Escape count.
    const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
    if (key.detail != m_keycode) {
        if (type == XCB_KEY_PRESS && m_pressed && key.detail == m_escapeKeycode)
            Q_EMIT escapePressed();
        return;
    }
    if (type == XCB_KEY_PRESS) {
        if (m_pressed || (key.state & ChordModifiers & ~m_ignoredModifiers) != m_modifiers)
            return;
        m_pressed = true;
        Q_EMIT activated(true);
    } else if (m_pressed) {
        // The modifiers may have gone up first.
        m_pressed = false;
        Q_EMIT activated(false);
    }
}
