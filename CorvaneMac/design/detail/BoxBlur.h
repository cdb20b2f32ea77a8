#pragma once

#include <QImage>

// The soft blur's work on premultiplied ARGB pixels: three box blurs that approximate a Gaussian.
namespace BoxBlur {

// Blurs the image in place by a standard deviation of sigma pixels, up to 64; beyond the image is
// transparent.
void blur(QImage& image, qreal sigma);

}  // namespace BoxBlur
