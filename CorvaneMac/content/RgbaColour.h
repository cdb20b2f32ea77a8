#pragma once

#include <QtGlobal>

#include <cstddef>

// A colour as a plain value: red, green, blue and opacity with 16 bits each, the precision the
// views' colours keep, so the model side can carry colours without the view libraries.
struct RgbaColour {
    quint16 red = 0;
    quint16 green = 0;
    quint16 blue = 0;
    quint16 alpha = 0xFFFF;

    // From 8-bit channels.
    static constexpr RgbaColour fromRgb8(quint8 red, quint8 green, quint8 blue, quint8 alpha = 0xFF)
    {
        return {quint16(red * 257), quint16(green * 257), quint16(blue * 257), quint16(alpha * 257)};
    }

    // The colour with its opacity multiplied by opacity (0 to 1).
    RgbaColour withOpacity(double opacity) const;

    friend bool operator==(const RgbaColour&, const RgbaColour&) = default;
};

size_t qHash(const RgbaColour& colour, size_t seed = 0);
