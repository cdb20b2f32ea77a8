#include "design/MacPortraitPigment.h"

#include "design/MacThemeColour.h"

#include <QHashFunctions>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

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
constexpr int GreyHairDarkening = 38;

// round(byte × 255 / alpha), halves away from zero, at most 255; indexed by alpha × 256 + byte.
constexpr std::array<std::uint8_t, 256 * 256> UnpremultipliedBytes = [] {
    std::array<std::uint8_t, 256 * 256> table{};
    for (int alpha = 1; alpha < 256; ++alpha)
        for (int byte = 0; byte < 256; ++byte)
            table[std::size_t(alpha * 256 + byte)] = std::uint8_t(std::min(255, (byte * 510 + alpha) / (2 * alpha)));
    return table;
}();

// round(channel × alpha / 255), halves away from zero; an exact half cannot occur, as 255 is odd.
// Most portrait pixels are opaque and skip the arithmetic.
inline std::uint8_t premultiplied(int channel, int alpha)
{
    if (alpha == 255)
        return std::uint8_t(channel);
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

// One pixel as it lies in memory: premultiplied red, green, blue and alpha bytes. Pixels are read and
// written whole, never byte by byte, so that a result can be kept without reading it back.
struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
};

// One pixel's colour channels, un-premultiplied, held in registers rather than an array.
struct Channels {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// The pigment weight is lead / 15 × rise / 95, each factor held to 0...1: the lead of red and blue
// over green less 7, and the rise of green above 82. As a whole fraction, lead × rise / 1425, it
// shifts a pixel by a whole number of steps looked up in a table: rounding c + weight × shift gives
// c plus the rounded lead × rise × shift / 1425, and the same as the weight worked out in floating
// point, because with 1425 odd that fraction is never a half and lies at least 1/2850 from one, far
// beyond any floating-point error.
constexpr int FullLead = 15;
constexpr int FullRise = 95;
constexpr int WeightDenominator = FullLead * FullRise;
constexpr int WeightSteps = (FullLead + 1) * (FullRise + 1);

struct Weight {
    int lead = 0;
    int rise = 0;

    constexpr bool positive() const { return lead > 0 && rise > 0; }
    constexpr int index() const { return lead * (FullRise + 1) + rise; }
};

inline Weight pigmentWeightSteps(const Channels& colour)
{
    return {std::clamp(std::min(colour.red, colour.blue) - colour.green - 7, 0, FullLead),
            std::clamp(colour.green - 82, 0, FullRise)};
}

// The same weight in floating point, worked out as defined, for the few pixels that mix in the eyes.
inline double pigmentWeight(const Channels& colour)
{
    const int lead = std::min(colour.red, colour.blue) - colour.green - 7;
    return std::clamp(lead / 15.0, 0.0, 1.0) * std::clamp((colour.green - 82) / 95.0, 0.0, 1.0);
}

// numerator / 1425 rounded to the nearest whole number (never a half).
constexpr int roundedOver1425(int numerator)
{
    const int twice = 2 * numerator + WeightDenominator;
    constexpr int divisor = 2 * WeightDenominator;
    return twice >= 0 ? twice / divisor : -((divisor - 1 - twice) / divisor);  // rounds down below zero too
}

// How far a greyscale pixel darkens below its luma, by weight step: 38 × the weight, rounded.
constexpr std::array<std::uint8_t, WeightSteps> GreyDarkening = [] {
    std::array<std::uint8_t, WeightSteps> table{};
    for (int lead = 0; lead <= FullLead; ++lead)
        for (int rise = 0; rise <= FullRise; ++rise)
            table[std::size_t(Weight { lead, rise }.index())]
                = std::uint8_t(roundedOver1425(GreyHairDarkening * lead * rise));
    return table;
}();

// Positive only for warm pixels whose blue is more than 8 below both red and green.
inline double eyeWeight(const Channels& colour)
{
    const int lead = std::min(colour.red, colour.green) - colour.blue - 8;
    if (lead <= 0)
        return 0;
    return std::clamp(lead / 8.0, 0.0, 1.0);
}

inline int luma(const Channels& colour)
{
    return (LumaRed * colour.red + LumaGreen * colour.green + LumaBlue * colour.blue + LumaRounding) >> LumaShift;
}

// base moved by eye toward the eye target's share of the pixel's darkest-to-brightest range.
inline double towardEye(double base, double eye, int darkest, int spread, double target)
{
    return base + eye * (darkest + spread * target - base);
}

int byteOf(double channel)
{
    return int(std::lround(channel * 255));
}

// What one recolouring applies to every pixel, worked out once per call.
struct Recolouring {
    // The hair shift of each channel by weight step, rounded.
    std::array<Channels, WeightSteps> shiftByWeight;
    Rgb eyeTarget;
    bool greyscale = false;

    explicit Recolouring(const MacPortraitPigment& pigment)
        : greyscale(pigment.greyscale)
    {
        const QString hair = pigment.ampedHair && !pigment.greyscale ? ampedHairColour(pigment.hex)
                                                                      : hairColour(pigment.hex);
        const Rgb to = MacThemeColour::rgb(hair);
        const Rgb from = MacThemeColour::rgb(MacPortraitPigment::SourceHex);
        const Channels shift{byteOf(to.red) - byteOf(from.red), byteOf(to.green) - byteOf(from.green),
                             byteOf(to.blue) - byteOf(from.blue)};
        for (int lead = 0; lead <= FullLead; ++lead) {
            for (int rise = 0; rise <= FullRise; ++rise) {
                const int steps = lead * rise;
                shiftByWeight[std::size_t(Weight{lead, rise}.index())] = {roundedOver1425(steps * shift.red),
                                                                          roundedOver1425(steps * shift.green),
                                                                          roundedOver1425(steps * shift.blue)};
            }
        }
        eyeTarget = MacThemeColour::rgb(
            MacThemeColour::adjustLuminance(pigment.hex, EyeLuminance, MacThemeColour::Direction::lighten));
    }

    // The recoloured pixel; a clear one comes back as it is.
    Rgba operator()(Rgba pixel) const
    {
        const int alpha = pixel.alpha;
        if (alpha == 0)
            return pixel;
        const std::uint8_t* unpremultiply = &UnpremultipliedBytes[std::size_t(alpha) * 256];
        const Channels colour{unpremultiply[pixel.red], unpremultiply[pixel.green], unpremultiply[pixel.blue]};
        const Weight weight = pigmentWeightSteps(colour);
        const Channels current = !greyscale && weight.positive() ? shifted(colour, weight) : colour;
        if (const double eye = eyeWeight(current); eye > 0)
            return mixInEyes(colour, current, eye, pixel.alpha);
        if (greyscale) {
            const std::uint8_t grey =
                premultiplied(std::max(luma(colour) - GreyDarkening[std::size_t(weight.index())], 0), alpha);
            return {grey, grey, grey, pixel.alpha};
        }
        if (!weight.positive() && alpha == 255)
            return pixel;  // an opaque pixel without pigment stays as it was
        return {premultiplied(current.red, alpha), premultiplied(current.green, alpha),
                premultiplied(current.blue, alpha), pixel.alpha};
    }

    Channels shifted(const Channels& colour, Weight weight) const
    {
        const Channels& shift = shiftByWeight[std::size_t(weight.index())];
        return {std::clamp(colour.red + shift.red, 0, 255), std::clamp(colour.green + shift.green, 0, 255),
                std::clamp(colour.blue + shift.blue, 0, 255)};
    }

    // The few warm pixels, in floating point as defined.
    Rgba mixInEyes(const Channels& colour, const Channels& current, double eye, std::uint8_t alpha) const
    {
        double red = current.red;
        double green = current.green;
        double blue = current.blue;
        if (greyscale)
            red = green = blue = luma(colour) - GreyHairDarkening * pigmentWeight(colour);
        const int darkest = std::min({current.red, current.green, current.blue});
        const int spread = std::max({current.red, current.green, current.blue}) - darkest;
        return {premultiplied(clampedByte(towardEye(red, eye, darkest, spread, eyeTarget.red)), alpha),
                premultiplied(clampedByte(towardEye(green, eye, darkest, spread, eyeTarget.green)), alpha),
                premultiplied(clampedByte(towardEye(blue, eye, darkest, spread, eyeTarget.blue)), alpha), alpha};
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
    // Painted bitmaps repeat their colours, so a small table of recent results by input pixel spares
    // most of the work. Its empty slots hold clear black, which recolours to itself.
    constexpr int MemoBits = 10;
    std::array<std::uint32_t, 1 << MemoBits> seen{};
    std::array<Rgba, 1 << MemoBits> result{};
    for (int y = 0; y < height; ++y) {
        uchar* pixel = pixels + y * bytesPerLine;
        for (int x = 0; x < width; ++x, pixel += 4) {
            std::uint32_t key = 0;
            std::memcpy(&key, pixel, 4);
            const std::size_t slot = (key * 0x9E3779B1u) >> (32 - MemoBits);
            if (seen[slot] != key) {
                Rgba input;
                std::memcpy(&input, pixel, 4);
                seen[slot] = key;
                result[slot] = recolouring(input);
            }
            std::memcpy(pixel, &result[slot], 4);
        }
    }
}

size_t qHash(const MacPortraitPigment& pigment, size_t seed)
{
    return qHashMulti(seed, pigment.hex, pigment.greyscale, pigment.ampedHair, pigment.drawn);
}

QString hairColour(QStringView hex)
{
    MacThemeColour::Hsl colour = MacThemeColour::hsl(MacThemeColour::rgb(hex));
    colour.lightness = colour.lightness * 0.1 + 0.75;
    colour.saturation = std::min(colour.saturation, 0.45);
    return MacThemeColour::hexOfHsl(colour);
}

QString ampedHairColour(QStringView hex)
{
    MacThemeColour::Hsl colour = MacThemeColour::hsl(MacThemeColour::rgb(hex));
    colour.lightness = std::clamp(colour.lightness * 0.18 + 0.66, 0.64, 0.84);
    colour.saturation = std::clamp(colour.saturation, 0.72, 0.88);
    return MacThemeColour::hexOfHsl(colour);
}
