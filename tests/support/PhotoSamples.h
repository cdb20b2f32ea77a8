#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtGlobal>

// A photo-like image: smooth colour gradients under fine noise, so that JPEG cannot shrink it much
// more than it shrinks a real photo. The same seed gives the same pixels.
QImage samplePhoto(QSize size, quint32 seed = 1);

// The image written in the format ("png", "jpeg", …) as a file of that format would hold it.
QByteArray encodedImage(const QImage& image, const char* format);

// The image as a GIF file (Qt reads GIF but cannot write it): colours reduced to a fixed palette
// of 3-3-2 bits, pixels written uncompressed in LZW's terms.
QByteArray encodedGif(const QImage& image);

// A PNG of 25 million pixels that compresses to a few kilobytes: one bit per pixel, all the same.
QByteArray decompressionBomb();
