#pragma once

#include <QByteArray>
#include <QByteArrayView>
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

// A black PNG of 16 bits a sample, red, green and blue, that compresses to a thousandth of its
// pixels and is written without ever holding them: Qt decodes it at eight bytes a pixel.
QByteArray blackDeepPng(QSize size);

// The checksum of PNG's chunks (and zlib's CRC-32).
quint32 crc32(QByteArrayView bytes);
