#include "design/MacPortraitPigment.h"

#include "design/MacThemeColour.h"

#include <QHashFunctions>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

using MacThemeColour::Rgb;

constexpr double EyeLuminance = 0.46;

// Integer luma weights of 16-bit fixed point, rounding half up.
constexpr int LumaRed = 19595;
constexpr int LumaGreen = 38470;
constexpr int LumaBlue = 7471;
constexpr int LumaRounding = 32768;
constexpr int LumaShift = 16;
// How much darker than its luma a greyscale pigment pixel gets, at full pigment weight.
constexpr double GreyHairDarkening = 38;

struct Hsl {
    double hue = 0;  // fraction of a turn
    double saturation = 0;
    double lightness = 0;
};

Hsl hsl(const Rgb& colour)
{
    const double largest = std::max({colour.red, colour.green, colour.blue});
    const double smallest = std::min({colour.red, colour.green, colour.blue});
    const double range = largest - smallest;
    const double lightness = (largest + smallest) / 2;
    if (range == 0)
        return {0, 0, lightness};
    const double saturation = range / (lightness <= 0.5 ? largest + smallest : 2 - largest - smallest);
    double sixths = 0;
    if (largest == colour.red)
        sixths = (colour.green - colour.blue) / range + (colour.green < colour.blue ? 6 : 0);
    else if (largest == colour.green)
        sixths = (colour.blue - colour.red) / range + 2;
    else
        sixths = (colour.red - colour.green) / range + 4;
    return {sixths / 6, saturation, lightness};
}

double hueChannel(double p, double q, double offset)
{
    double t = offset - std::floor(offset);
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 1.0 / 2)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

QString hexOfHsl(const Hsl& colour)
{
    const double l = colour.lightness;
    const double s = colour.saturation;
    const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    const double h = colour.hue;
    return MacThemeColour::hexText({hueChannel(p, q, h + 1.0 / 3), hueChannel(p, q, h), hueChannel(p, q, h - 1.0 / 3)});
}

// round(byte × 255 / alpha), halves away from zero, at most 255; indexed by alpha × 256 + byte.
constexpr std::array<std::uint8_t, 256 * 256> UnpremultipliedBytes = [] {
    std::array<std::uint8_t, 256 * 256> table{};
    for (int alpha = 1; alpha < 256; ++alpha)
        for (int byte = 0; byte < 256; ++byte)
            table[std::size_t(alpha * 256 + byte)] = std::uint8_t(std::min(255, (byte * 510 + alpha) / (2 * alpha)));
    return table;
}();

// round(channel × alpha / 255), halves away from zero; an exact half cannot occur, as 255 is odd.
inline std::uint8_t premultiplied(int channel, int alpha)
{
    return std::uint8_t((channel * alpha + 127) / 255);
}

// Rounds to the nearest whole number with ties to even, as the hardware does by default: adding and
// taking away 1.5 × 2^52 drops the fraction. Exact for the magnitudes here (far below 2^51), and
// cheaper than a library call in the inner loop.
inline double roundedEven(double value)
{
    constexpr double Shifter = 6755399441055744.0;
    return (value + Shifter) - Shifter;
}

inline int clampedByte(double value)
{
    return int(std::clamp(roundedEven(value), 0.0, 255.0));
}

// Positive only where red and blue both exceed green by more than 7 and green is above 82.
inline double pigmentWeight(int red, int green, int blue)
{
    const int lead = std::min(red, blue) - green - 7;
    if (lead <= 0 || green <= 82)
        return 0;
    return std::clamp(lead / 15.0, 0.0, 1.0) * std::clamp((green - 82) / 95.0, 0.0, 1.0);
}

// Positive only for warm pixels whose blue is more than 8 below both red and green.
inline double eyeWeight(const int (&colour)[3])
{
    const int lead = std::min(colour[0], colour[1]) - colour[2] - 8;
    if (lead <= 0)
        return 0;
    return std::clamp(lead / 8.0, 0.0, 1.0);
}

int byteOf(double channel)
{
    return int(std::lround(channel * 255));
}

// What one recolouring applies to every pixel, worked out once per call.
struct Recolouring {
    int shift[3] = {};       // hair minus source pigment, per channel
    double eyeTarget[3] = {}; // the eye colour's channels, 0 to 1
    bool greyscale = false;

    explicit Recolouring(const MacPortraitPigment& pigment)
        : greyscale(pigment.greyscale)
    {
        const QString hair = pigment.ampedHair && !pigment.greyscale ? ampedHairColour(pigment.hex)
                                                                      : hairColour(pigment.hex);
        const Rgb to = MacThemeColour::rgb(hair);
        const Rgb from = MacThemeColour::rgb(MacPortraitPigment::SourceHex);
        shift[0] = byteOf(to.red) - byteOf(from.red);
        shift[1] = byteOf(to.green) - byteOf(from.green);
        shift[2] = byteOf(to.blue) - byteOf(from.blue);
        const Rgb eye = MacThemeColour::rgb(
            MacThemeColour::adjustLuminance(pigment.hex, EyeLuminance, MacThemeColour::Direction::lighten));
        eyeTarget[0] = eye.red;
        eyeTarget[1] = eye.green;
        eyeTarget[2] = eye.blue;
    }

    void apply(std::uint8_t* pixel) const
    {
        const int alpha = pixel[3];
        if (alpha == 0)
            return;
        const std::uint8_t* unpremultiply = &UnpremultipliedBytes[std::size_t(alpha) * 256];
        const int colour[3] = {unpremultiply[pixel[0]], unpremultiply[pixel[1]], unpremultiply[pixel[2]]};
        const double weight = pigmentWeight(colour[0], colour[1], colour[2]);

        int current[3] = {colour[0], colour[1], colour[2]};
        double base[3] = {double(colour[0]), double(colour[1]), double(colour[2])};
        if (greyscale) {
            const int luma = (LumaRed * colour[0] + LumaGreen * colour[1] + LumaBlue * colour[2] + LumaRounding)
                >> LumaShift;
            const double grey = luma - GreyHairDarkening * weight;
            base[0] = base[1] = base[2] = grey;
        } else if (weight > 0) {
            for (int c = 0; c < 3; ++c) {
                current[c] = clampedByte(colour[c] + weight * shift[c]);
                base[c] = current[c];
            }
        }

        const double eye = eyeWeight(current);
        if (eye > 0) {
            const int darkest = std::min({current[0], current[1], current[2]});
            const int brightest = std::max({current[0], current[1], current[2]});
            for (int c = 0; c < 3; ++c) {
                const double target = darkest + (brightest - darkest) * eyeTarget[c];
                pixel[c] = premultiplied(clampedByte(base[c] + eye * (target - base[c])), alpha);
            }
        } else {
            for (int c = 0; c < 3; ++c)
                pixel[c] = premultiplied(clampedByte(base[c]), alpha);
        }
    }
};

}  // namespace

void MacPortraitPigment::recolour(QImage& image) const
{
    if (drawn || image.isNull() || image.format() != QImage::Format_RGBA8888_Premultiplied)
        return;
    recolour(image.bits(), image.width(), image.height(), image.bytesPerLine());
}

void MacPortraitPigment::recolour(uchar* pixels, int width, int height, qsizetype bytesPerLine) const
{
    if (drawn || !pixels)
        return;
    const Recolouring recolouring(*this);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* pixel = pixels + y * bytesPerLine;
        for (int x = 0; x < width; ++x, pixel += 4)
            recolouring.apply(pixel);
    }
}

size_t qHash(const MacPortraitPigment& pigment, size_t seed)
{
    return qHashMulti(seed, pigment.hex, pigment.greyscale, pigment.ampedHair, pigment.drawn);
}

QString hairColour(QStringView hex)
{
    Hsl colour = hsl(MacThemeColour::rgb(hex));
    colour.lightness = colour.lightness * 0.1 + 0.75;
    colour.saturation = std::min(colour.saturation, 0.45);
    return hexOfHsl(colour);
}

QString ampedHairColour(QStringView hex)
{
    Hsl colour = hsl(MacThemeColour::rgb(hex));
    colour.lightness = std::clamp(colour.lightness * 0.18 + 0.66, 0.64, 0.84);
    colour.saturation = std::clamp(colour.saturation, 0.72, 0.88);
    return hexOfHsl(colour);
}
