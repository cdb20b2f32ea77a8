#pragma once

#include <QImage>

// The soft blur's work on premultiplied ARGB pixels: three box blurs that approximate a Gaussian,
// and the halving and doubling that let a wide blur run at a quarter of the size.
namespace BoxBlur {

// Blurs the image in place by a standard deviation of sigma pixels; beyond the image is transparent.
void blur(QImage& image, qreal sigma);

// Half the size: each pixel is the mean of the four it covers (of those in the image at an odd
// edge). Adds a variance of 1/4 pixel² at the full size.
QImage halved(const QImage& image);

// Writes half, scaled to twice its size, over image (of that size, rounded down): each pixel blends
// the four nearest of half 9:3:3:1, as a linear interpolation between their centres does, and
// beyond half is transparent. Adds a variance of 3/4 pixel².
void doubled(const QImage& half, QImage& image);

}  // namespace BoxBlur
