#include "design/MacGlassTokens.h"

#include "design/MacEnvironmentKeys.h"

namespace {

constexpr MacGlassTokens FrostedDark{
    .tint = 0x1E1828,
    .ink = 0xFBF7FF,
    .muted = 0xC9BED2,
    .accent = 0xD9BCFA,
    .highlight = 0xEEFF75,
    .highlightInk = 0x211B29,
    .waveform = 0xD9BCFA,
    .active = 0x6BE38B,
    .needsYou = 0xFF9D5C,
    .hairlineInk = 0xFFFFFF,
    .hairlineOpacity = 0.16,
    .specularOpacity = 0.22,
};

constexpr MacGlassTokens FrostedLight{
    .tint = 0xFAF7FD,
    .ink = 0x211B29,
    .muted = 0x5E556A,
    .accent = 0x73459C,
    .highlight = 0xEEFF75,
    .highlightInk = 0x211B29,
    .waveform = 0x73459C,
    .active = 0x1D8A46,
    .needsYou = 0xB9500F,
    .hairlineInk = 0x211B29,
    .hairlineOpacity = 0.12,
    .specularOpacity = 0.55,
};

constexpr MacGlassTokens ClearGlass{
    .tint = 0x14101C,
    .ink = 0xFBF7FF,
    .muted = 0xD6CDE0,
    .accent = 0xD9BCFA,
    .highlight = 0xEEFF75,
    .highlightInk = 0x211B29,
    .waveform = 0xEDE6F8,
    .active = 0x6BE38B,
    .needsYou = 0xFF9D5C,
    .hairlineInk = 0xFFFFFF,
    .hairlineOpacity = 0.22,
    .specularOpacity = 0.18,
};

}  // namespace

const MacGlassTokens& MacGlassTokens::of(MacGlassTheme theme)
{
    switch (theme) {
    case MacGlassTheme::frostedDark:
        return FrostedDark;
    case MacGlassTheme::frostedLight:
        return FrostedLight;
    case MacGlassTheme::clearGlass:
        return ClearGlass;
    }
    Q_UNREACHABLE();
}

const MacGlassTokens& MacGlassTokens::resolve(std::optional<MacGlassTheme> glassTheme, ColourScheme scheme)
{
    if (glassTheme)
        return of(*glassTheme);
    return of(scheme == ColourScheme::dark ? MacGlassTheme::frostedDark : MacGlassTheme::frostedLight);
}

const MacGlassTokens& MacGlassTokens::resolve(const QWidget* widget)
{
    return resolve(MacEnvironment::value<MacGlassThemeKey>(widget),
                   MacEnvironment::value<MacColourSchemeKey>(widget));
}
