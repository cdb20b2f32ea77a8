#pragma once

#include <QImage>

// The scaling that lets a wide soft blur run at a quarter of the size: halving, and doubling back.
namespace HalfSize {

// Half the size, with a transparent pixel around it for a blur to spread into: each pixel is the
// mean of the four it covers, where beyond the image is transparent. Adds a variance of 1/4 pixel²
// at the full size.
QImage halved(const QImage& image);

// Writes half (as halved made it, border and all), scaled to twice its size, over image: each pixel
// blends the four nearest of half 9:3:3:1, as a linear interpolation between their centres does.
// Adds a variance of 3/4 pixel².
void doubled(const QImage& half, QImage& image);

}  // namespace HalfSize
