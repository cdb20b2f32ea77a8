#pragma once

#include <QKeySequence>

#include <optional>

class QKeyEvent;

// The Command-key equivalents of the status menu's items, which work while the menu is open and
// in the panel. Ctrl stands for Command; Meta and Alt stand for Control and Option.
enum class MacKeyEquivalent { settings, quit, actualSize, zoomIn, zoomOut };

// The equivalent a key press stands for; none for any other key. Keys are compared as typed with
// Shift, so Ctrl-Shift-= arrives as "+" (Ctrl-= zooms in too), and keypad keys as their characters.
std::optional<MacKeyEquivalent> macKeyEquivalent(const QKeyEvent& event);

// The keys a menu item shows for the equivalent.
QKeySequence macKeySequence(MacKeyEquivalent equivalent);
