#pragma once

#include "talk/MacHotKey.h"

#include <QStringList>

// The settings of a talk shortcut hot key whose reports are recorded in order as "down", "up",
// "cancel" (a chord cancel) and "escape" (Escape while held), the last two when `chordCallback` is
// true; without it a chord and Escape report "up".
inline MacHotKey::Settings talkShortcutSettings(MacTalkShortcutKey shortcutKey, QStringList& reports,
                                                bool chordCallback = true)
{
    MacHotKey::Settings settings;
    settings.shortcutKey = shortcutKey;
    settings.keyCode = MacHotKey::SpaceKeyCode;
    settings.modifiers = MacHotKey::ControlMask | MacHotKey::OptionMask;
    settings.identifier = 1;
    settings.handle = [&reports](bool pressed) {
        reports.append(pressed ? QStringLiteral("down") : QStringLiteral("up"));
    };
    if (!chordCallback)
        return settings;
    settings.onChordCancel = [&reports] { reports.append(QStringLiteral("cancel")); };
    settings.onEscape = [&reports] { reports.append(QStringLiteral("escape")); };
    return settings;
}
