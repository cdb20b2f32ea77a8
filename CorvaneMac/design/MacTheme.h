#pragma once

#include "design/MacThemeColour.h"
#include "platform/AppearanceSource.h"

#include <QColor>
#include <QString>

// One colour for light and one for dark appearances.
struct MacAdaptiveColour {
    QColor light;
    QColor dark;

    QColor resolve(ColourScheme scheme) const { return scheme == ColourScheme::dark ? dark : light; }

    friend bool operator==(const MacAdaptiveColour&, const MacAdaptiveColour&) = default;
};

// The theme the views draw with: the theme colour, three flags from the appearance settings and the
// swatches derived from the colour.
struct MacTheme {
    struct Swatches {
        MacThemeColour::Controls light;
        MacThemeColour::Controls dark;
        QString perimeterLight;  // panel-edge light on light appearances
        QString perimeterDark;   // panel-edge light on dark appearances
        QString bandLight;       // caption band on light appearances
        QString bandDark;        // caption band on dark appearances
        QString eyes;            // the portrait's lit eyes
        QString mark;            // the persona mark
        MacAdaptiveColour accent;
        MacAdaptiveColour accentPressed;
        MacAdaptiveColour accentOutline;
        MacAdaptiveColour onAccent;
        MacAdaptiveColour accentInk;
        MacAdaptiveColour accentWash;
        MacAdaptiveColour focus;
        MacAdaptiveColour perimeter;
        MacAdaptiveColour captionBand;

        friend bool operator==(const Swatches&, const Swatches&) = default;
    };

    QString hex;  // normalised theme colour
    bool accentColours = true;
    bool greyscaleFace = false;
    bool hairGlowOnSpeak = false;
    Swatches swatches;

    // The swatches follow from hex, so they take no part in equality: the environment passes a theme
    // on only when the colour or a flag changed.
    friend bool operator==(const MacTheme& a, const MacTheme& b)
    {
        return a.hex == b.hex && a.accentColours == b.accentColours && a.greyscaleFace == b.greyscaleFace
            && a.hairGlowOnSpeak == b.hairGlowOnSpeak;
    }

    static Swatches makeSwatches(const MacThemeColour::Controls& light, const MacThemeColour::Controls& dark,
                                 QStringView hex);
    // The theme of a theme colour (the default colour when it is malformed), with controls for the
    // light and dark canvas.
    static MacTheme make(QStringView themeColour, bool accentColours, bool greyscaleFace, bool hairGlowOnSpeak);
    // The theme of the default colour, built once.
    static const MacTheme& defaultTheme();
};
