#pragma once

#include "platform/HotKeyGrabber.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

class XcbClientConnection;

// Takes the chord with a passive key grab on the root window, once for each state of Caps Lock
// and Num Lock so that neither stops it. The grab is refused when any of them fails (another
// client holds the key) or off the X11 platform. The grab has an X connection of its own, on which
// a held key repeats as presses alone, so holding it never reports a release. While the chord is
// held the server hands this connection every key; Escape among them is reported.
class X11HotKeyGrabber final : public HotKeyGrabber {
    Q_OBJECT

public:
    explicit X11HotKeyGrabber(QObject* parent = nullptr);
    ~X11HotKeyGrabber() override;

    bool grab(HotKeyChord chord) override;
    void release() override;
    bool grabbed() const override { return !m_grabs.empty(); }

private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
    };

    void handleEvent(const xcb_generic_event_t& event);

    XcbClientConnection* m_x11 = nullptr;
    std::uint8_t m_keycode = 0;
    std::uint8_t m_escapeKeycode = 0;
    std::uint16_t m_modifiers = 0;
    std::uint16_t m_ignoredModifiers = 0;
    std::vector<Grab> m_grabs;
    // The chord's key is down: its release ends the press whatever modifiers are still held.
    bool m_pressed = false;
};
