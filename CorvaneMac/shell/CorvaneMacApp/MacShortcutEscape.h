#pragma once

#include <functional>

// Registration state of the Escape hot key, which stands in for the panel's own key handling while
// a passively shown panel is not key. The application delegate replaces both callbacks at launch;
// until then registering fails and releasing does nothing.
class MacShortcutEscape final {
public:
    // True when the hot key was registered.
    std::function<bool()> registerKey = [] { return false; };
    std::function<void()> unregister = [] {};
    // The hot key is registered now.
    bool active = false;
};
