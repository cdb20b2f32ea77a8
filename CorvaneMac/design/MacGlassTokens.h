#pragma once

#include "design/MacGlassTheme.h"
#include "platform/AppearanceSource.h"

#include <QRgb>

#include <optional>

class QWidget;

// The colour tokens of one glass theme, each colour 0xRRGGBB. The theme colour never changes them.
struct MacGlassTokens {
    QRgb tint = 0;
    QRgb ink = 0;
    QRgb muted = 0;
    QRgb accent = 0;
    QRgb highlight = 0;
    QRgb highlightInk = 0;
    QRgb waveform = 0;
    QRgb active = 0;
    QRgb needsYou = 0;
    QRgb hairlineInk = 0;
    double hairlineOpacity = 0;
    double specularOpacity = 0;

    friend bool operator==(const MacGlassTokens&, const MacGlassTokens&) = default;

    static const MacGlassTokens& of(MacGlassTheme theme);
    // The tokens of the glass theme in force; without one, those of frosted dark or frosted light
    // as the colour scheme is dark or light.
    static const MacGlassTokens& resolve(std::optional<MacGlassTheme> glassTheme, ColourScheme scheme);
    // resolve() for the environment a widget sees.
    static const MacGlassTokens& resolve(const QWidget* widget);
};
