#include "design/MacSoftBlur.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace MacSoftBlur {

namespace {

constexpr int Passes = 3;

// Widths of three box blurs whose sum approximates a Gaussian of the given standard deviation.
std::array<int, Passes> boxWidths(qreal sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / Passes + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double lowerCount =
        (12 * sigma * sigma - Passes * lower * lower - 4 * Passes * lower - 3 * Passes) / (-4.0 * lower - 4);
    const int count = int(std::lround(lowerCount));
    std::array<int, Passes> widths{};
    for (int pass = 0; pass < Passes; ++pass)
        widths[pass] = pass < count ? lower : upper;
    return widths;
}

// One box blur of a line in place, each output the rounded mean of the halfWidth pixels either
// side of it; outside the line is transparent. source is scratch space of the line's length.
void boxLine(QRgb* line, int length, int halfWidth, std::vector<QRgb>& source)
{
    source.assign(line, line + length);
    const int width = 2 * halfWidth + 1;
    int alpha = 0, red = 0, green = 0, blue = 0;
    const auto add = [&](QRgb pixel) {
        alpha += qAlpha(pixel);
        red += qRed(pixel);
        green += qGreen(pixel);
        blue += qBlue(pixel);
    };
    const auto subtract = [&](QRgb pixel) {
        alpha -= qAlpha(pixel);
        red -= qRed(pixel);
        green -= qGreen(pixel);
        blue -= qBlue(pixel);
    };
    for (int i = 0; i < std::min(halfWidth, length); ++i)
        add(source[std::size_t(i)]);
    // The mean by a multiplication: sum × ⌈2³²/width⌉ / 2³², after adding half the width to round.
    const quint64 reciprocal = ((quint64(1) << 32) + quint64(width) - 1) / quint64(width);
    const auto mean = [&](int sum) { return int((quint64(sum + width / 2) * reciprocal) >> 32); };
    for (int i = 0; i < length; ++i) {
        if (i + halfWidth < length)
            add(source[std::size_t(i + halfWidth)]);
        line[i] = qRgba(mean(red), mean(green), mean(blue), mean(alpha));
        if (i - halfWidth >= 0)
            subtract(source[std::size_t(i - halfWidth)]);
    }
}

// Blurs every row of a width × height block of pixels by the three boxes.
void blurRows(QRgb* pixels, int width, int height, qsizetype rowStride, const std::array<int, Passes>& boxes)
{
    std::vector<QRgb> scratch;
    for (int y = 0; y < height; ++y) {
        for (const int box : boxes) {
            if (box > 1)
                boxLine(pixels + y * rowStride, width, (box - 1) / 2, scratch);
        }
    }
}

void transpose(const QRgb* from, qsizetype fromStride, int width, int height, QRgb* to, qsizetype toStride)
{
    constexpr int Tile = 32;
    for (int y0 = 0; y0 < height; y0 += Tile) {
        for (int x0 = 0; x0 < width; x0 += Tile) {
            for (int y = y0; y < std::min(y0 + Tile, height); ++y) {
                for (int x = x0; x < std::min(x0 + Tile, width); ++x)
                    to[x * toStride + y] = from[y * fromStride + x];
            }
        }
    }
}

}  // namespace

qreal reach(qreal radius)
{
    return std::ceil(3 * std::max<qreal>(radius, 0));
}

void blur(QImage& image, qreal radius)
{
    if (radius < 0.5 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    const qsizetype rowStride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    const std::array<int, Passes> boxes = boxWidths(radius);
    // Box blurs commute, so the rows are blurred first, then the columns as the rows of a
    // transposed copy, which keeps the memory access sequential.
    blurRows(pixels, width, height, rowStride, boxes);
    const auto columns = std::make_unique_for_overwrite<QRgb[]>(std::size_t(width) * std::size_t(height));
    transpose(pixels, rowStride, width, height, columns.get(), height);
    blurRows(columns.get(), height, width, height, boxes);
    transpose(columns.get(), height, height, width, pixels, rowStride);
}

void drawBlurred(QPainter& painter, const QRectF& bounds, qreal radius,
                 const std::function<void(QPainter&)>& draw)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QRectF area = bounds.adjusted(-reach(radius), -reach(radius), reach(radius), reach(radius)).toAlignedRect();
    QImage layer((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.translate(-area.topLeft());
        draw(layerPainter);
    }
    blur(layer, radius * ratio);
    painter.drawImage(area.topLeft(), layer);
}

void drawShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, qreal radius, QPointF offset)
{
    const QPainterPath moved = shape.translated(offset);
    drawBlurred(painter, moved.boundingRect(), radius,
                [&](QPainter& layer) { layer.fillPath(moved, colour); });
}

}  // namespace MacSoftBlur
