#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The keys the user can choose as the talk shortcut, in the order the settings list them. The
// stored form is the case name.
enum class MacTalkShortcutKey { rightOption, fnGlobe, rightCommand, controlOptionSpace };

QString rawValue(MacTalkShortcutKey key);
// None for any text that is not one of the four stored forms.
std::optional<MacTalkShortcutKey> parseTalkShortcutKey(const QString& raw);

// The key's name in the settings, localized.
QString displayName(MacTalkShortcutKey key);
// The key as a talk button shows it beside its title ("Right ⌥", "Fn", "Right ⌘", "⌃ ⌥ Space"),
// and as a screen reader says it ("Right Option" …); both as written, never translated.
QString shortcutBadge(MacTalkShortcutKey key);
QString shortcutSpoken(MacTalkShortcutKey key);
// What the settings say when registering the key's hot key gave `status`; none for 0 (registered).
// Keys seen only in this application's windows say so; every other failure gives its status.
std::optional<QString> shortcutRegistrationError(MacTalkShortcutKey key, qint32 status);
