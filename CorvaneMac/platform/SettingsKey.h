#pragma once

#include <QString>
#include <QStringView>

// A user-defaults key. Each is declared once, as a constant of the class that owns it,
//     static constexpr SettingsKey PinnedKey{u"cv.mac.floating.pinned", u"MacFloatingPrefs", u"false"};
// and listed once in the settings index (app/MacSettingsIndex.cpp), so that no two owners read or
// write the same key. `defaultValue` says what an absent or unreadable value counts as. A key
// passes for its name wherever UserDefaults takes one.
struct SettingsKey {
    QStringView name;
    QStringView owner;
    QStringView defaultValue;

    operator QString() const { return name.toString(); }
};
