#pragma once

#include "platform/AppearanceSource.h"

#include <QColor>
#include <QRgb>

class QWidget;

// The appearance a colour is drawn in: light or dark, standard or increased contrast.
struct MacDrawingAppearance {
    ColourScheme scheme = ColourScheme::light;
    bool increasedContrast = false;

    friend bool operator==(const MacDrawingAppearance&, const MacDrawingAppearance&) = default;

    // The appearance in the environment a widget sees.
    static MacDrawingAppearance of(const QWidget* widget);
};

// The desktop colour that a palette colour gives way to under increased contrast.
enum class MacContrastColour { none, label, separator };

// A palette colour with a light and a dark value (0xRRGGBB), and optionally a system colour for
// increased contrast.
struct MacPaletteColour {
    QRgb light = 0;
    QRgb dark = 0;
    MacContrastColour increasedContrast = MacContrastColour::none;

    QColor resolve(MacDrawingAppearance appearance) const;
    QColor resolve(const QWidget* widget) const { return resolve(MacDrawingAppearance::of(widget)); }

    friend bool operator==(const MacPaletteColour&, const MacPaletteColour&) = default;
};

// colour with its opacity multiplied by opacity.
QColor withOpacity(QColor colour, qreal opacity);

// The sixteen named colours of the views: text, surfaces, strokes and notice tones. They are
// constants, so views refer to them instead of building colours while they draw.
namespace MacPalette {

inline constexpr MacPaletteColour surface{0xFCFAFD, 0x141217};
inline constexpr MacPaletteColour canvas{0xF1EDF4, 0x211E26};
inline constexpr MacPaletteColour elevated{0xFFFDFF, 0x29242F};
inline constexpr MacPaletteColour surfaceHover{0xEEE7F3, 0x302937};
inline constexpr MacPaletteColour ink{0x251F2A, 0xF7F2F9, MacContrastColour::label};
inline constexpr MacPaletteColour inkSecondary{0x514859, 0xC8BFCE, MacContrastColour::label};
inline constexpr MacPaletteColour inkTertiary{0x675D6F, 0xADA2B5, MacContrastColour::label};
inline constexpr MacPaletteColour separator{0xDAD3DF, 0x39333F, MacContrastColour::separator};
inline constexpr MacPaletteColour scrim{0x251F2A, 0x000000};
inline constexpr MacPaletteColour success{0x0B7468, 0x5FD6C7};
inline constexpr MacPaletteColour successWash{0xE2F4F1, 0x15302D};
inline constexpr MacPaletteColour warning{0x774909, 0xFFD48A};
inline constexpr MacPaletteColour warningWash{0xFBEFD6, 0x433522};
inline constexpr MacPaletteColour danger{0xC81E4A, 0xFF6482};
inline constexpr MacPaletteColour dangerWash{0xFBE7EC, 0x3A1922};
// Not adaptive: the same in every appearance.
inline constexpr MacPaletteColour stop{0xC81E4A, 0xC81E4A};

}  // namespace MacPalette
