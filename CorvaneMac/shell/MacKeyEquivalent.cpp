/*
 * Translates key presses into menu commands, and commands into the keys a menu shows. The two
 * directions are not exact inverses: several presses can mean one command, while a command shows a
 * single sequence.
 */
#include "shell/MacKeyEquivalent.h"

#include <QKeyEvent>

std::optional<MacKeyEquivalent> macKeyEquivalent(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
    // Ctrl is required and Meta or Alt rules the press out; Shift is let through here and judged
    // for each key below.
    if (!(held & Qt::ControlModifier) || (held & (Qt::MetaModifier | Qt::AltModifier)))
        return std::nullopt;
    const bool shift = held & Qt::ShiftModifier;
    switch (event.key()) {
    case Qt::Key_Comma:
        return shift ? std::nullopt : std::optional(MacKeyEquivalent::settings);
    case Qt::Key_Q:
        return shift ? std::nullopt : std::optional(MacKeyEquivalent::quit);
    case Qt::Key_0:
        return shift ? std::nullopt : std::optional(MacKeyEquivalent::actualSize);
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // Shift is not checked, because on many layouts typing a plus needs it.
        return MacKeyEquivalent::zoomIn;
    case Qt::Key_Minus:
        return MacKeyEquivalent::zoomOut;
    default:
        return std::nullopt;
    }
}

QKeySequence macKeySequence(MacKeyEquivalent equivalent)
{
    switch (equivalent) {
    case MacKeyEquivalent::settings:
        return QKeySequence(Qt::CTRL | Qt::Key_Comma);
    case MacKeyEquivalent::quit:
        return QKeySequence(Qt::CTRL | Qt::Key_Q);
    case MacKeyEquivalent::actualSize:
        return QKeySequence(Qt::CTRL | Qt::Key_0);
    case MacKeyEquivalent::zoomIn:
        return QKeySequence(Qt::CTRL | Qt::Key_Plus);
    case MacKeyEquivalent::zoomOut:
        return QKeySequence(Qt::CTRL | Qt::Key_Minus);
    }
    // Each enumerator returns above, so a new equivalent needs its own case: reaching this point
    // is undefined behaviour in a release build.
    Q_UNREACHABLE();
    return {};
}
