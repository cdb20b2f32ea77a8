#pragma once

#include <QObject>

// The modifier keys of the keyboard, the left one told from the right, named as the talk shortcut
// names them: Option is Alt, Command is Super.
enum class ModifierKey : quint8 {
    leftShift = 0x01,
    rightShift = 0x02,
    leftControl = 0x04,
    rightControl = 0x08,
    leftOption = 0x10,
    rightOption = 0x20,
    leftCommand = 0x40,
    rightCommand = 0x80,
};
Q_DECLARE_FLAGS(ModifierKeys, ModifierKey)
Q_DECLARE_OPERATORS_FOR_FLAGS(ModifierKeys)

// Follows the keyboard: each modifier key going down or up, and each other key going down, on the
// whole desktop whichever application has the focus, or only in this application's own windows
// where the desktop allows no more. Modifier keys that stand for none of the keys above (Caps Lock,
// Num Lock) are not reported. Main thread only.
class ModifierKeyMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts reporting; false where the desktop does not let the keyboard be followed.
    virtual bool start() = 0;
    virtual void stop() = 0;
    // False when only the keys typed in this application's windows are seen.
    virtual bool followsOtherApplications() const = 0;
    // The modifier keys held now, asked of the desktop rather than taken from the reports, which
    // go on from this state: a release that was never reported is caught here.
    virtual ModifierKeys heldModifiers() = 0;

Q_SIGNALS:
    // A modifier key went down or up; `held` is every modifier key held after it.
    void modifierKeyChanged(ModifierKeys held);
    // Any other key but Escape went down, also a held key repeating.
    void keyPressed();
    // Escape went down.
    void escapePressed();
};
