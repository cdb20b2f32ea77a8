#include "design/MacMenuPalette.h"

#include "design/MacTheme.h"

QPalette macMenuPalette(const MacTheme& theme, MacDrawingAppearance appearance)
{
    const auto colour = [appearance](const MacPaletteColour& named) { return named.resolve(appearance); };
    const QColor highlight =
        theme.accentColours ? theme.swatches.accent.resolve(appearance.scheme) : colour(MacPalette::ink);
    const QColor onHighlight =
        theme.accentColours ? theme.swatches.onAccent.resolve(appearance.scheme) : colour(MacPalette::surface);
    QPalette palette;
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button,
                                           QPalette::ToolTipBase})
        palette.setColor(role, colour(MacPalette::elevated));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText,
                                           QPalette::ToolTipText})
        palette.setColor(role, colour(MacPalette::ink));
    for (const QPalette::ColorRole role : {QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow})
        palette.setColor(role, colour(MacPalette::separator));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, onHighlight);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, colour(MacPalette::inkTertiary));
    return palette;
}
