#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The application's light or dark appearance: following the desktop, or forced. The raw texts are
// the stored form.
enum class MacAppearance { system, light, dark };

QString rawValue(MacAppearance appearance);
std::optional<MacAppearance> appearanceFromRaw(QStringView raw);
