#include "design/detail/HalfSize.h"

#include "design/detail/ImageBands.h"
#include "design/detail/PixelVectors.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace HalfSize {

using namespace PixelVectors;

namespace {

// Of two pixels in each of one and other: the first of each, and the second of each.
Words firstPixels(Words one, Words other)
{
    return __builtin_shufflevector(one, other, 0, 1, 2, 3, 8, 9, 10, 11);
}

Words secondPixels(Words one, Words other)
{
    return __builtin_shufflevector(one, other, 4, 5, 6, 7, 12, 13, 14, 15);
}

int channel(QRgb pixel, int index)
{
    return int(pixel >> (8 * index)) & 0xff;
}

QRgb mean4(QRgb a, QRgb b, QRgb c, QRgb d)
{
    QRgb mean = 0;
    for (int index = 0; index < 4; ++index) {
        const int sum = channel(a, index) + channel(b, index) + channel(c, index) + channel(d, index);
        mean |= QRgb((sum + 2) >> 2) << (8 * index);
    }
    return mean;
}

}  // namespace

QImage halved(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    QImage half((width + 1) / 2 + 2, (height + 1) / 2 + 2, QImage::Format_ARGB32_Premultiplied);
    half.fill(Qt::transparent);
    const int innerWidth = (width + 1) / 2;
    const Rows<const QRgb> from = rowsOf(image);
    const Rows<QRgb> into = rowsOf(half);
    // Whole groups of eight full-size pixels; the rest go one by one.
    const int grouped = width / (2 * PixelsAtOnce) * PixelsAtOnce;
    ImageBands::run((height + 1) / 2, qsizetype(width) * height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const QRgb* top = from[2 * y];
            const QRgb* bottom = 2 * y + 1 < height ? from[2 * y + 1] : nullptr;
            QRgb* to = into[y + 1] + 1;
            for (int x = 0; x < grouped; x += PixelsAtOnce) {
                const auto pairs = [&](int from) {
                    const Bytes upper = bytesAt(top + from);
                    const Bytes lower = bottom ? bytesAt(bottom + from) : Bytes{};
                    const Words left = lowWords(upper) + lowWords(lower);
                    const Words right = highWords(upper) + highWords(lower);
                    return (firstPixels(left, right) + secondPixels(left, right) + 2) >> 2;
                };
                storeBytes(narrowed(pairs(2 * x), pairs(2 * x + PixelsAtOnce)), to + x);
            }
            const auto pixel = [&](const QRgb* line, int x) { return line && x < width ? line[x] : QRgb(0); };
            for (int x = grouped; x < innerWidth; ++x)
                to[x] = mean4(top[2 * x], pixel(top, 2 * x + 1), pixel(bottom, 2 * x), pixel(bottom, 2 * x + 1));
        }
    });
    return half;
}

void doubled(const QImage& half, QImage& image)
{
    const int width = image.width();
    const int halfWidth = half.width();
    const Rows<const QRgb> from = rowsOf(half);
    const Rows<QRgb> into = rowsOf(image);
    const int grouped = halfWidth / PixelsAtOnce * PixelsAtOnce;
    // Full-size pixels 2k and 2k + 1 lie nearest half-size pixel k + 1, past the border; each
    // pair of half-size pixels gives four full-size ones, nearer each 3:1 than its neighbour.
    const int pairsEnd = width / PixelsAtOnce * 2;
    ImageBands::run(image.height(), qsizetype(width) * image.height(), [&](int first, int end) {
        // The nearest half-size row and the next nearest blended 3:1, four channels of 16 bits a
        // pixel, with room for a last whole group.
        std::vector<std::uint16_t> blendRow(std::size_t(halfWidth + PixelsAtOnce) * 4, 0);
        std::uint16_t* blend = blendRow.data();
        for (int y = first; y < end; ++y) {
            const QRgb* nearest = from[y / 2 + 1];
            const QRgb* next = from[y % 2 == 0 ? y / 2 : y / 2 + 2];
            for (int x = 0; x < grouped; x += PixelsAtOnce) {
                const Bytes near = bytesAt(nearest + x);
                const Bytes far = bytesAt(next + x);
                storeWords(3 * lowWords(near) + lowWords(far), blend + 4 * x);
                storeWords(3 * highWords(near) + highWords(far), blend + 4 * x + 8);
            }
            for (int x = grouped; x < halfWidth; ++x) {
                for (int c = 0; c < 4; ++c)
                    blend[4 * x + c] = std::uint16_t(3 * channel(nearest[x], c) + channel(next[x], c));
            }
            QRgb* to = into[y];
            for (int k = 0; k < pairsEnd; k += 2) {
                const Words three = 3 * wordsAt(blend + 4 * (k + 1)) + 8;
                const Words even = (three + wordsAt(blend + 4 * k)) >> 4;
                const Words odd = (three + wordsAt(blend + 4 * (k + 2))) >> 4;
                storeBytes(narrowed(firstPixels(even, odd), secondPixels(even, odd)), to + 2 * k);
            }
            for (int x = 2 * pairsEnd; x < width; ++x) {
                const std::uint16_t* own = blend + 4 * (x / 2 + 1);
                const std::uint16_t* neighbour = own + (x % 2 == 0 ? -4 : 4);
                QRgb pixel = 0;
                for (int c = 0; c < 4; ++c)
                    pixel |= QRgb((3 * own[c] + neighbour[c] + 8) >> 4) << (8 * c);
                to[x] = pixel;
            }
        }
    });
}

}  // namespace HalfSize
