#pragma once

#include "platform/ModifierKeyMonitor.h"

#include <xcb/xcb.h>

#include <array>
#include <bitset>
#include <cstdint>

class XcbClientConnection;

// Raw key presses and releases of the master keyboards, selected with XInput 2 on the root window
// of an X connection of its own, so they come from every application. The keyboard's current
// mapping tells which key is which: right Option is the key that gives Alt_R, or AltGr
// (ISO_Level3_Shift) on a layout without one; right Command is the key that gives Super_R. Which
// keys are held now is read from the server's key map, which tells the right key from the left.
class X11ModifierKeyMonitor final : public ModifierKeyMonitor {
    Q_OBJECT

public:
    explicit X11ModifierKeyMonitor(QObject* parent = nullptr);
    ~X11ModifierKeyMonitor() override;

    // The X server speaks XInput 2 with this application.
    bool available() const { return m_inputOpcode != 0; }

    bool start() override;
    void stop() override;
    bool followsOtherApplications() const override { return true; }
    ModifierKeys heldModifiers() override;

private:
    // What a key code is on the current mapping.
    struct KeyRole {
        bool modifier = false;
        bool escape = false;
        // None for a modifier key that stands for none of the keys reported.
        ModifierKeys modifiers;
    };
    using KeySet = std::bitset<256>;

    void handleEvent(const xcb_generic_event_t& event);
    void handleRawKey(std::uint32_t keycode, bool pressed);
    bool selectRawKeys(bool on);
    void readKeyboardMapping();
    // The keys down now, from the server's key map.
    KeySet readKeysDown() const;
    ModifierKeys modifiersOf(const KeySet& keys) const;

    XcbClientConnection* m_x11 = nullptr;
    std::uint8_t m_inputOpcode = 0;
    bool m_running = false;
    std::array<KeyRole, 256> m_roles{};
    KeySet m_down;
};
