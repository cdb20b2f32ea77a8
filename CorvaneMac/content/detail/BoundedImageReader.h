#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>
#include <span>

// What an image decoder may be given and may produce: at most `maximumBytes` of input in one of
// the formats named (Qt's format names, lower case), a header of at most MaximumPixels pixels,
// and a result of at most MaximumSide pixels on its long side.
struct ImageReadLimits {
    static constexpr qint64 MaximumPixels = 24'000'000;
    static constexpr int MaximumSide = 2048;
    // The widest pixel Qt's decoders make: four floats of 32 bits (TIFF); a PNG of 16 bits a
    // sample takes eight bytes.
    static constexpr qint64 WidestPixelBytes = 16;
    // The most any image decoder of the process may allocate for one image, in whole MiB: the full
    // image of MaximumPixels at the widest pixel (decoders that cannot reduce while decoding, such
    // as PNG's and GIF's, hold the whole image first), and no more, whatever a frame inside claims.
    static constexpr int DecoderAllocationMiB = int((MaximumPixels * WidestPixelBytes + (1 << 20) - 1) >> 20);

    qint64 maximumBytes = 0;
    std::span<const char* const> formats;
};

// Decodes the image within the limits, judged on the bytes alone (never on a name), its size
// taken from the header before any pixel is decoded; the orientation tag is applied and the
// result reduced (never enlarged) to the long side limit. Nothing when any check or the decoder
// fails. Blocking and thread-safe: run it off the main thread.
std::optional<QImage> readBoundedImage(const QByteArray& bytes, const ImageReadLimits& limits);
