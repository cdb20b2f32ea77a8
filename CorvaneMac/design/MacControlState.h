#pragma once

#include "design/MacGlassLevel.h"
#include "design/MacPalette.h"
#include "design/MacTheme.h"

#include <QColor>
#include <QFont>

#include <optional>

class QWidget;

// A look that a provider of MacForcedStateKey forces on every control below it, on top of what the
// pointer does. Nothing in the application provides it; previews and renders do.
enum class MacControlState { hover, pressed };

struct MacForcedStateKey {
    using Value = std::optional<MacControlState>;
    static constexpr const char* name = "MacForcedStateKey";
    static Value defaultValue() { return std::nullopt; }
};

// Font sizes are in points as the design gives them, one point to a device-independent pixel.
QFont macFont(qreal points, QFont::Weight weight);
// The system's fixed-pitch font, for code: the only one whose digits all take one advance.
QFont macMonospacedFont(qreal points, QFont::Weight weight);

// What the controls read from the environment. Each control caches one and refreshes it when its
// environment changes, so that painting reads no ancestors.
struct MacControlEnvironment {
    double scale = 1;
    MacTheme theme = MacTheme::defaultTheme();
    MacDrawingAppearance appearance;
    MacGlassLevel glass;
    std::optional<MacControlState> forced;
    bool lowResource = false;

    static MacControlEnvironment of(const QWidget* widget);

    // A metric written n·s: n at the UI scale.
    qreal scaled(qreal base) const;
    // The system font of size n·s.
    QFont font(qreal points, QFont::Weight weight) const { return macFont(scaled(points), weight); }
    // The control font: 12·s points.
    QFont controlFont(QFont::Weight weight) const { return font(12, weight); }
    // The body font of the buttons: 13·s points.
    QFont bodyFont(QFont::Weight weight) const { return font(13, weight); }

    QColor colour(const MacPaletteColour& colour) const { return colour.resolve(appearance); }
    QColor colour(const MacAdaptiveColour& swatch) const { return swatch.resolve(appearance.scheme); }
    QColor ink(qreal opacity) const { return withOpacity(colour(MacPalette::ink), opacity); }
    // The label of a disabled button: tertiary ink on solid surfaces, secondary on glass.
    QColor disabledLabel() const;

    bool forcedHover() const { return forced == MacControlState::hover; }
    bool forcedPressed() const { return forced == MacControlState::pressed; }
};
