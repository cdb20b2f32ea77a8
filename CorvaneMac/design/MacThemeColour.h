#pragma once

#include "design/MacGlassTheme.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

// Colour maths behind the theme colour. Colours travel as upper-case "#RRGGBB" texts and become
// QColors only where they are drawn. All functions are pure.
namespace MacThemeColour {

inline constexpr QStringView DefaultHex = u"#E1FF42";

// sRGB channels from 0 to 1.
struct Rgb {
    double red = 0;
    double green = 0;
    double blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// One set of control colours for light or for dark appearances, each a hex text.
struct Controls {
    QString accent;    // accent fill
    QString pressed;   // accent fill while pressed
    QString outline;   // accent stroke
    QString onAccent;  // text and icons on the accent fill: "#FFFFFF" or "#000000"
    QString ink;       // accent-coloured text on the background
    QString wash;      // a light tint of the accent over the background
    QString focus;     // focus ring

    friend bool operator==(const Controls&, const Controls&) = default;
};

enum class Direction { lighten, darken };

struct WaveformColours {
    QString primary;
    QString secondary;

    friend bool operator==(const WaveformColours&, const WaveformColours&) = default;
};

// Whole percents, as the colour control shows them.
struct HueBrightness {
    int hue = 0;
    int brightness = 0;

    friend bool operator==(const HueBrightness&, const HueBrightness&) = default;
};

// The text upper-cased when it is "#" and six hexadecimal digits; otherwise nothing.
std::optional<QString> normalizedHex(QStringView text);
// The channels of a hex text; the digits after the first character are one unsigned 32-bit number,
// and an unreadable text is black.
Rgb rgb(QStringView hex);
// "#RRGGBB", each byte the channel × 255 rounded to nearest with ties to even.
QString hexText(const Rgb& colour);
// colour + (toward − colour) × fraction, per channel.
Rgb mixed(const Rgb& colour, const Rgb& toward, double fraction);
// WCAG relative luminance, 0 to 1.
double relativeLuminance(const Rgb& colour);
// The colour mixed toward white (lighten) or black (darken) just far enough to reach target, found by
// twelve bisection steps; a colour already past the target comes back unchanged.
QString adjustLuminance(QStringView hex, double target, Direction direction);
// The control set for a theme colour on a background, for dark or light appearances.
Controls makeControls(QStringView hex, bool dark, QStringView background);
// Primary and secondary colours of the voice waveform on a glass theme.
WaveformColours waveformColours(QStringView hex, MacGlassTheme glassTheme);
// A colour in HSL, the hue a fraction of a turn.
struct Hsl {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
};
Hsl hsl(const Rgb& colour);
// "#RRGGBB" of an HSL colour.
QString hexOfHsl(const Hsl& colour);
// HSL hue and lightness of a colour, the brightness held to 30...90.
HueBrightness hueBrightness(QStringView hex);
// The colour of a hue and lightness percent at saturation 0.85.
QString fromHueBrightness(double hue, double brightness);
// The drawable colour of a hex text.
QColor colour(QStringView hex);

}  // namespace MacThemeColour
