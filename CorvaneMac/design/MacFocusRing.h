#pragma once

class QWidget;

// Custom controls draw their own focus ring, and only for focus the keyboard brought: Tab, a
// shortcut, or a move the program made right after a key press. Focus that a window takes as it
// opens, or that a click gives, draws none. Main thread only.
namespace MacFocusRing {

// The widget has the focus and the keyboard brought it there.
bool shows(const QWidget& widget);

}  // namespace MacFocusRing
