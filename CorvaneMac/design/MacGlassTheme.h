#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The three looks of the application's windows. The raw texts are the stored form.
enum class MacGlassTheme { frostedDark, frostedLight, clearGlass };

inline constexpr std::array<MacGlassTheme, 3> allGlassThemes{
    MacGlassTheme::frostedDark, MacGlassTheme::frostedLight, MacGlassTheme::clearGlass};

QString rawValue(MacGlassTheme theme);
std::optional<MacGlassTheme> glassThemeFromRaw(QStringView raw);
// "Frosted Dark", "Frosted Light", "Clear Glass" from the "MacPolish" table.
QString displayName(MacGlassTheme theme);
// The backdrop opacity in percent that choosing the theme starts with.
int defaultBackdropOpacity(MacGlassTheme theme);
