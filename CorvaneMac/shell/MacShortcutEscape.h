#pragma once

#include "shell/MacPanelState.h"

#include <functional>

// What the Escape hot key depends on, read from the talk controller, the panel and the lock state
// at the moment of the decision.
struct MacEscapeSituation {
    MacTalkPhase phase = MacTalkPhase::idle;
    // The review countdown runs.
    bool counting = false;
    // The capture was started by the talk shortcut.
    bool startedFromShortcut = false;
    bool panelExists = false;
    bool panelVisible = false;
    bool panelKey = false;
    bool panelUnobstructed = false;
    bool screenKnownUnlocked = false;
};

// How the Escape hot key is registered; the application installs the desktop's.
struct MacShortcutEscapeHooks {
    // True when the hot key was registered. ("register" itself is a C++ keyword.)
    std::function<bool()> registerHotKey = [] { return false; };
    std::function<void()> unregister = [] {};
};

// The registration state of the global Escape hot key, which stands in for the panel's own key
// handling while the panel is shown without the focus and a capture or a review countdown needs
// Escape. The application installs the two hooks; `active` is true exactly while the hot key is
// registered through them. Main thread only.
class MacShortcutEscape final {
public:
    enum class EscapeAction { none, pauseAutoSend, cancel };

    // Replaces both hooks at once.
    void install(MacShortcutEscapeHooks hooks) { m_hooks = std::move(hooks); }
    const MacShortcutEscapeHooks& hooks() const { return m_hooks; }

    bool active() const { return m_active; }

    // Unregisters when registered.
    void release();
    // Registers or releases the hot key for the situation. True when a shortcut capture could not
    // get Escape and so cannot be stopped: escapeUnavailable is then due (asynchronously).
    bool sync(const MacEscapeSituation& situation);
    // The capture that escapeUnavailable cancels is still running and Escape is still not ours.
    bool escapeUnavailable(const MacEscapeSituation& situation) const;
    // What a press or release of the hot key does now.
    EscapeAction escapeAction(bool pressed, const MacEscapeSituation& situation) const;

private:
    MacShortcutEscapeHooks m_hooks;
    bool m_active = false;
};
