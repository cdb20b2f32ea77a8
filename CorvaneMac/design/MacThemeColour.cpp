#include "design/MacThemeColour.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace MacThemeColour {

namespace {

constexpr Rgb White{1, 1, 1};
constexpr Rgb Black{0, 0, 0};

// The luminance below which a colour takes a white label and darkens when pressed.
constexpr double DarkAccentLuminance = 0.179;
constexpr double PressedMix = 0.15;
constexpr double WashMix = 0.15;
constexpr int BisectionSteps = 12;

constexpr double DarkAccentTarget = 0.16;
constexpr double LightAccentTarget = 0.26;
constexpr double LightOutlineTarget = 0.26;
constexpr double DarkInkTarget = 0.91;
constexpr double LightInkTarget = 0.045;
constexpr double DarkFocusTarget = 0.46;
constexpr double LightFocusTarget = 0.21;

constexpr double ColourControlSaturation = 0.85;
constexpr int LowestBrightness = 30;
constexpr int HighestBrightness = 90;

std::optional<int> hexDigit(QChar character)
{
    const char16_t c = character.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return std::nullopt;
}

// An unsigned 32-bit number in base 16, or nothing when a character is no digit or it overflows.
std::optional<quint32> hexNumber(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 number = 0;
    for (const QChar character : digits) {
        const auto digit = hexDigit(character);
        if (!digit)
            return std::nullopt;
        number = number * 16 + quint64(*digit);
        if (number > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return quint32(number);
}

int byte(double channel)
{
    const double scaled = std::nearbyint(channel * 255);  // the default rounding mode: ties to even
    return scaled >= 0 ? int(std::min(scaled, 255.0)) : 0;
}

double linearised(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QString lightened(QStringView hex, double target)
{
    return adjustLuminance(hex, target, Direction::lighten);
}

QString darkened(QStringView hex, double target)
{
    return adjustLuminance(hex, target, Direction::darken);
}

QString normalizedOrDefault(QStringView hex)
{
    return normalizedHex(hex).value_or(DefaultHex.toString());
}

double hueFraction(const Rgb& colour, double largest, double smallest)
{
    const double range = largest - smallest;
    if (range == 0)
        return 0;
    double sixths = 0;
    if (largest == colour.red)
        sixths = (colour.green - colour.blue) / range + (colour.green < colour.blue ? 6 : 0);
    else if (largest == colour.green)
        sixths = (colour.blue - colour.red) / range + 2;
    else
        sixths = (colour.red - colour.green) / range + 4;
    return sixths / 6;
}

double hueChannel(double p, double q, double offset)
{
    double t = std::fmod(offset, 1.0);
    if (t < 0)
        t += 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 1.0 / 2)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

}  // namespace

std::optional<QString> normalizedHex(QStringView text)
{
    if (text.size() != 7 || text.front() != u'#')
        return std::nullopt;
    const QStringView digits = text.mid(1);
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return hexDigit(c).has_value(); }))
        return std::nullopt;
    return text.toString().toUpper();
}

Rgb rgb(QStringView hex)
{
    const quint32 number = hexNumber(hex.mid(1)).value_or(0);
    return {((number >> 16) & 0xFF) / 255.0, ((number >> 8) & 0xFF) / 255.0, (number & 0xFF) / 255.0};
}

QString hexText(const Rgb& colour)
{
    const QChar zero = u'0';
    return u"#%1%2%3"_s.arg(byte(colour.red), 2, 16, zero)
        .arg(byte(colour.green), 2, 16, zero)
        .arg(byte(colour.blue), 2, 16, zero)
        .toUpper();
}

Rgb mixed(const Rgb& colour, const Rgb& toward, double fraction)
{
    return {colour.red + (toward.red - colour.red) * fraction,
            colour.green + (toward.green - colour.green) * fraction,
            colour.blue + (toward.blue - colour.blue) * fraction};
}

double relativeLuminance(const Rgb& colour)
{
    return 0.2126 * linearised(colour.red) + 0.7152 * linearised(colour.green)
        + 0.0722 * linearised(colour.blue);
}

QString adjustLuminance(QStringView hex, double target, Direction direction)
{
    const Rgb colour = rgb(hex);
    const double luminance = relativeLuminance(colour);
    const bool lighten = direction == Direction::lighten;
    if (lighten ? luminance >= target : luminance < target)
        return hex.toString();
    const Rgb toward = lighten ? White : Black;
    double low = 0;
    double high = 1;
    for (int step = 0; step < BisectionSteps; ++step) {
        const double middle = (low + high) / 2;
        const bool reached = relativeLuminance(mixed(colour, toward, middle)) >= target;
        // Lightening keeps high at the first mix that reaches the target; darkening at the first
        // that falls below it.
        if (reached == lighten)
            high = middle;
        else
            low = middle;
    }
    return hexText(mixed(colour, toward, high));
}

Controls makeControls(QStringView hex, bool dark, QStringView background)
{
    const QString accent = hex == DefaultHex ? hex.toString()
        : dark                               ? lightened(hex, DarkAccentTarget)
                                             : darkened(hex, LightAccentTarget);
    const Rgb accentColour = rgb(accent);
    const bool darkAccent = relativeLuminance(accentColour) < DarkAccentLuminance;
    return {
        .accent = accent,
        .pressed = hexText(mixed(accentColour, darkAccent ? Black : White, PressedMix)),
        .outline = dark ? accent : darkened(accent, LightOutlineTarget),
        .onAccent = darkAccent ? u"#FFFFFF"_s : u"#000000"_s,
        .ink = dark ? lightened(hex, DarkInkTarget) : darkened(hex, LightInkTarget),
        .wash = hexText(mixed(rgb(background), accentColour, WashMix)),
        .focus = dark ? lightened(hex, DarkFocusTarget) : darkened(hex, LightFocusTarget),
    };
}

WaveformColours waveformColours(QStringView hex, MacGlassTheme glassTheme)
{
    const QString normalized = normalizedOrDefault(hex);
    const auto colours = [](const QString& primary, double secondaryMix) {
        return WaveformColours{primary, hexText(mixed(rgb(primary), White, secondaryMix))};
    };
    switch (glassTheme) {
    case MacGlassTheme::frostedDark:
        return colours(lightened(normalized, 0.30), 0.40);
    case MacGlassTheme::frostedLight:
        return colours(darkened(normalized, 0.10), 0.25);
    case MacGlassTheme::clearGlass:
        return colours(lightened(normalized, 0.45), 0.50);
    }
    Q_UNREACHABLE();
}

HueBrightness hueBrightness(QStringView hex)
{
    const Rgb colour = rgb(normalizedOrDefault(hex));
    const double largest = std::max({colour.red, colour.green, colour.blue});
    const double smallest = std::min({colour.red, colour.green, colour.blue});
    const double lightness = (largest + smallest) / 2;
    const int brightness = int(std::nearbyint(lightness * 100));
    return {int(std::nearbyint(hueFraction(colour, largest, smallest) * 100)),
            std::clamp(brightness, LowestBrightness, HighestBrightness)};
}

QString fromHueBrightness(double hue, double brightness)
{
    return hexOfHsl({hue / 100, ColourControlSaturation, brightness / 100});
}

Hsl hsl(const Rgb& colour)
{
    const double largest = std::max({colour.red, colour.green, colour.blue});
    const double smallest = std::min({colour.red, colour.green, colour.blue});
    const double range = largest - smallest;
    const double lightness = (largest + smallest) / 2;
    if (range == 0)
        return {0, 0, lightness};
    const double saturation = range / (lightness <= 0.5 ? largest + smallest : 2 - largest - smallest);
    return {hueFraction(colour, largest, smallest), saturation, lightness};
}

QString hexOfHsl(const Hsl& colour)
{
    const double l = colour.lightness;
    const double s = colour.saturation;
    const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    const double h = colour.hue;
    return hexText({hueChannel(p, q, h + 1.0 / 3), hueChannel(p, q, h), hueChannel(p, q, h - 1.0 / 3)});
}

QColor colour(QStringView hex)
{
    const Rgb channels = rgb(hex);
    return QColor::fromRgbF(float(channels.red), float(channels.green), float(channels.blue));
}

}  // namespace MacThemeColour
