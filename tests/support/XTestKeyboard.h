#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

// Another X client on the test's display that types through the XTest extension by key code, so a
// key goes down alone (xdotool also presses the first key of the modifier a key belongs to, which
// would turn every right-hand modifier into a chord). It can also hold key grabs and change the
// keyboard mapping. What it holds, grabbed or changed is undone when it goes away.
class XTestKeyboard {
public:
    XTestKeyboard();
    ~XTestKeyboard();
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    // False without a display or the XTest extension.
    bool usable() const { return m_usable; }
    // The key code that gives the keysym as its first symbol, else at any level; 0 when none.
    std::uint8_t keycode(std::uint32_t keysym) const;

    // Each call returns once the server has handled the key.
    void press(std::uint8_t keycode);
    void release(std::uint8_t keycode);
    void tap(std::uint8_t keycode);

    // True when the server granted the passive grab on the root window.
    bool grabKey(std::uint8_t keycode, std::uint16_t modifiers);
    // The key code then gives only this keysym.
    bool remap(std::uint8_t keycode, std::uint32_t keysym);

private:
    void fake(std::uint8_t type, std::uint8_t keycode);
    void sync();
    std::vector<xcb_keysym_t> symbolsOf(std::uint8_t keycode) const;

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    bool m_usable = false;
    std::set<std::uint8_t> m_held;
    std::map<std::uint8_t, std::vector<xcb_keysym_t>> m_remapped;
};
