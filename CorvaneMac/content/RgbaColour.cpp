/*
 * Scales a colour's opacity and hashes a colour by packing its four channels into one 64-bit key,
 * distinct for distinct colours.
 */
#include "content/RgbaColour.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

RgbaColour RgbaColour::withOpacity(double opacity) const
{
    RgbaColour colour = *this;
    // Half of 65535 is 32767.5, which rounds to 32768.
    colour.alpha = quint16(std::lround(alpha * std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

size_t qHash(const RgbaColour& colour, size_t seed)
{
    return qHash(quint64(colour.red) << 48 | quint64(colour.green) << 32 | quint64(colour.blue) << 16 | colour.alpha,
                 seed);
}
