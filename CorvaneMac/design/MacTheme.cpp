#include "design/MacTheme.h"

#include <cmath>

using namespace MacThemeColour;

namespace {

constexpr QStringView LightCanvas = u"#F1EDF4";
constexpr QStringView DarkCanvas = u"#211E26";

constexpr double PerimeterLightTarget = 0.36;
constexpr double PerimeterDarkTarget = 0.26;
constexpr double EyesTarget = 0.46;
constexpr double MarkDarkTarget = 0.28;
constexpr double MarkLightTarget = 0.13;

// (3 × the canvas byte + the colour's byte) / 4 per byte, ties to even, in whole bytes so that
// exact ties stay exact.
double bandChannel(double canvas, double colour)
{
    return std::nearbyint((3 * std::nearbyint(canvas * 255) + std::nearbyint(colour * 255)) / 4) / 255;
}

QString captionBand(QStringView canvas, QStringView hex)
{
    const Rgb back = rgb(canvas);
    const Rgb front = rgb(hex);
    return hexText({bandChannel(back.red, front.red), bandChannel(back.green, front.green),
                    bandChannel(back.blue, front.blue)});
}

MacAdaptiveColour adaptive(QStringView light, QStringView dark)
{
    return {colour(light), colour(dark)};
}

}  // namespace

MacTheme::Swatches MacTheme::makeSwatches(const Controls& light, const Controls& dark, QStringView hex)
{
    const bool isDefault = hex == DefaultHex;
    Swatches swatches{
        .light = light,
        .dark = dark,
        .perimeterLight = isDefault ? hex.toString() : adjustLuminance(hex, PerimeterLightTarget, Direction::darken),
        .perimeterDark = isDefault ? hex.toString() : adjustLuminance(hex, PerimeterDarkTarget, Direction::lighten),
        .bandLight = captionBand(LightCanvas, hex),
        .bandDark = captionBand(DarkCanvas, hex),
        .eyes = adjustLuminance(hex, EyesTarget, Direction::lighten),
        .mark = adjustLuminance(adjustLuminance(hex, MarkDarkTarget, Direction::darken), MarkLightTarget,
                                Direction::lighten),
        .accent = adaptive(light.accent, dark.accent),
        .accentPressed = adaptive(light.pressed, dark.pressed),
        .accentOutline = adaptive(light.outline, dark.outline),
        .onAccent = adaptive(light.onAccent, dark.onAccent),
        .accentInk = adaptive(light.ink, dark.ink),
        .accentWash = adaptive(light.wash, dark.wash),
        .focus = adaptive(light.focus, dark.focus),
        .perimeter = {},
        .captionBand = {},
    };
    swatches.perimeter = adaptive(swatches.perimeterLight, swatches.perimeterDark);
    swatches.captionBand = adaptive(swatches.bandLight, swatches.bandDark);
    return swatches;
}

MacTheme MacTheme::make(QStringView themeColour, bool accentColours, bool greyscaleFace, bool hairGlowOnSpeak)
{
    const QString hex = normalizedHex(themeColour).value_or(DefaultHex.toString());
    const Controls light = makeControls(hex, false, LightCanvas);
    const Controls dark = makeControls(hex, true, DarkCanvas);
    return {hex, accentColours, greyscaleFace, hairGlowOnSpeak, makeSwatches(light, dark, hex)};
}

const MacTheme& MacTheme::defaultTheme()
{
    static const MacTheme theme = make(DefaultHex, true, false, false);
    return theme;
}
