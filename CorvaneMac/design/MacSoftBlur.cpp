#include "design/MacSoftBlur.h"

#include "design/detail/BoxBlur.h"
#include "design/detail/HalfSize.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace MacSoftBlur {

namespace {

// A wide blur runs at half the size and is scaled back up: a quarter of the work, and it looks the
// same, since the blur takes away the detail the halving loses. It halves while the blur left to
// do at half the size is at least this many (half-size) pixels: from a radius of 4 pixels on, and
// again from about 11. Each halving adds a little error of its own, measured against a full
// Gaussian, so going further needs a wider blur to hide it.
constexpr qreal HalvingLeaves[] = {1.9, 2.7};

void blurPixels(QImage& image, qreal radius, std::size_t halvings = 0)
{
    // The halving and the doubling blur a little themselves, by a variance of one pixel² in all.
    const qreal halfRadius = std::sqrt(std::max<qreal>(radius * radius - 1, 0)) / 2;
    if (halfRadius < HalvingLeaves[std::min(halvings, std::size(HalvingLeaves) - 1)]) {
        BoxBlur::blur(image, radius);
        return;
    }
    QImage half = HalfSize::halved(image);
    blurPixels(half, halfRadius, halvings + 1);
    HalfSize::doubled(half, image);
}

}  // namespace

qreal reach(qreal radius)
{
    return std::ceil(3 * std::max<qreal>(radius, 0));
}

void blur(QImage& image, qreal radius)
{
    if (!(radius >= 0.5) || !std::isfinite(radius) || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    blurPixels(image, radius);
}

void drawBlurred(QPainter& painter, const QRectF& bounds, qreal radius, const std::function<void(QPainter&)>& draw)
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
    drawBlurred(painter, moved.boundingRect(), radius, [&](QPainter& layer) { layer.fillPath(moved, colour); });
}

}  // namespace MacSoftBlur
