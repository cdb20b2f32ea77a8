#include "design/MacPalette.h"

#include "design/MacEnvironmentKeys.h"

namespace {

// The desktop's label and separator colours under increased contrast: full black or white text,
// separators at half of it.
constexpr QRgb ContrastLabelLight = 0xFF000000;
constexpr QRgb ContrastLabelDark = 0xFFFFFFFF;
constexpr QRgb ContrastSeparatorLight = 0x80000000;
constexpr QRgb ContrastSeparatorDark = 0x80FFFFFF;

QColor contrastColour(MacContrastColour colour, ColourScheme scheme)
{
    const bool dark = scheme == ColourScheme::dark;
    if (colour == MacContrastColour::label)
        return QColor::fromRgba(dark ? ContrastLabelDark : ContrastLabelLight);
    return QColor::fromRgba(dark ? ContrastSeparatorDark : ContrastSeparatorLight);
}

}  // namespace

QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

MacDrawingAppearance MacDrawingAppearance::of(const QWidget* widget)
{
    return {MacEnvironment::value<MacColourSchemeKey>(widget),
            MacEnvironment::value<MacIncreasedContrastKey>(widget)};
}

QColor MacPaletteColour::resolve(MacDrawingAppearance appearance) const
{
    if (appearance.increasedContrast && increasedContrast != MacContrastColour::none)
        return contrastColour(increasedContrast, appearance.scheme);
    return QColor(appearance.scheme == ColourScheme::dark ? dark : light);
}
