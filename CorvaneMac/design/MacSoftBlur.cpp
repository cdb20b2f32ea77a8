#include "design/MacSoftBlur.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>

#include <array>
#include <cmath>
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

// One box blur along a line of pixels (stride apart), through a scratch copy of the line.
void boxLine(QRgb* line, int length, qsizetype stride, int halfWidth, std::vector<QRgb>& scratch)
{
    scratch.resize(std::size_t(length));
    for (int i = 0; i < length; ++i)
        scratch[std::size_t(i)] = line[i * stride];
    const int width = 2 * halfWidth + 1;
    std::array<int, 4> sum{};
    const auto add = [&](int index, int sign) {
        if (index < 0 || index >= length)
            return;
        const QRgb pixel = scratch[std::size_t(index)];
        sum[0] += sign * qAlpha(pixel);
        sum[1] += sign * qRed(pixel);
        sum[2] += sign * qGreen(pixel);
        sum[3] += sign * qBlue(pixel);
    };
    for (int i = -halfWidth; i < halfWidth; ++i)
        add(i, 1);
    for (int i = 0; i < length; ++i) {
        add(i + halfWidth, 1);
        const auto mean = [&](int channel) { return (sum[std::size_t(channel)] + width / 2) / width; };
        line[i * stride] = qRgba(mean(1), mean(2), mean(3), mean(0));
        add(i - halfWidth, -1);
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
    std::vector<QRgb> scratch;
    for (const int boxWidth : boxWidths(radius)) {
        const int halfWidth = (boxWidth - 1) / 2;
        if (halfWidth == 0)
            continue;
        for (int y = 0; y < height; ++y)
            boxLine(pixels + y * rowStride, width, 1, halfWidth, scratch);
        for (int x = 0; x < width; ++x)
            boxLine(pixels + x, height, rowStride, halfWidth, scratch);
    }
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
