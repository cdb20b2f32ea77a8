/*
 * Types and changes the keyboard as a separate X client. Key events go through fake, which waits
 * for the server after each one, while m_held and m_remapped record what the destructor has to put
 * back. The methods do not test m_usable themselves, so usable() has to be asked first.
 */
#include "support/XTestKeyboard.h"

#include "platform/detail/XcbConnection.h"

#include <xcb/xtest.h>

XTestKeyboard::XTestKeyboard() : m_connection(xcb_connect(nullptr, nullptr))
{
    if (xcb_connection_has_error(m_connection))
        return;
    m_root = xcb::rootWindow(m_connection);
    const auto version =
        xcb::owned(xcb_test_get_version_reply(m_connection, xcb_test_get_version(m_connection, 2, 2), nullptr));
    m_usable = version != nullptr;
}

XTestKeyboard::~XTestKeyboard()
{
    if (m_usable) {
        // Iterates over a copy, because release erases from m_held and would invalidate the loop's
        // iterator.
        for (const std::uint8_t keycode : std::set<std::uint8_t>(m_held))
            release(keycode);
        for (const auto& [keycode, symbols] : m_remapped) {
            xcb_change_keyboard_mapping(m_connection, 1, keycode, std::uint8_t(symbols.size()), symbols.data());
        }
        // Makes sure the restored mappings are handled before the connection closes; the grabs end
        // with the connection itself.
        sync();
    }
    xcb_disconnect(m_connection);
}

std::uint8_t XTestKeyboard::keycode(std::uint32_t keysym) const
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    for (int keycode = setup->min_keycode; keycode <= setup->max_keycode; ++keycode) {
        // First symbols are searched before the fallback, so a key that gives the keysym without a
        // modifier wins over one that has it at a higher level.
        const std::vector<xcb_keysym_t> symbols = symbolsOf(std::uint8_t(keycode));
        if (!symbols.empty() && symbols.front() == keysym)
            return std::uint8_t(keycode);
    }
    return xcb::keycodeFor(m_connection, keysym);
}

void XTestKeyboard::press(std::uint8_t keycode)
{
    fake(XCB_KEY_PRESS, keycode);
    m_held.insert(keycode);
}

void XTestKeyboard::release(std::uint8_t keycode)
{
    fake(XCB_KEY_RELEASE, keycode);
    m_held.erase(keycode);
}

void XTestKeyboard::tap(std::uint8_t keycode)
{
    press(keycode);
    release(keycode);
}

bool XTestKeyboard::grabKey(std::uint8_t keycode, std::uint16_t modifiers)
{
    // The checked request waits for the server's verdict; an error comes back, for instance, when
    // another client already holds the same grab.
    const auto error =
        xcb::owned(xcb_request_check(m_connection,
                                     xcb_grab_key_checked(m_connection, false, m_root, modifiers, keycode,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    return !error;
}

bool XTestKeyboard::remap(std::uint8_t keycode, std::uint32_t keysym)
{
    const std::vector<xcb_keysym_t> old = symbolsOf(keycode);
    if (old.empty())
        return false;
    // Keeps the old number of symbols and blanks the others: with seven per key code, the keysym
    // is followed by six empty entries, so no modifier level gives an old symbol.
    std::vector<xcb_keysym_t> symbols(old.size(), XCB_NO_SYMBOL);
    symbols.front() = keysym;
    const auto error = xcb::owned(xcb_request_check(
        m_connection,
        xcb_change_keyboard_mapping_checked(m_connection, 1, keycode, std::uint8_t(symbols.size()), symbols.data())));
    if (error)
        return false;
    // try_emplace keeps the first entry, so after two remaps of one key the destructor still
    // restores the mapping from before the first.
    m_remapped.try_emplace(keycode, old);
    return true;
}

void XTestKeyboard::fake(std::uint8_t type, std::uint8_t keycode)
{
    xcb_test_fake_input(m_connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void XTestKeyboard::sync()
{
    // A round trip: every request before it has been handled.
    xcb::owned(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

std::vector<xcb_keysym_t> XTestKeyboard::symbolsOf(std::uint8_t keycode) const
{
    const auto mapping = xcb::owned(
        xcb_get_keyboard_mapping_reply(m_connection, xcb_get_keyboard_mapping(m_connection, keycode, 1), nullptr));
    if (!mapping)
        return {};
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    return std::vector<xcb_keysym_t>(symbols, symbols + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
}
