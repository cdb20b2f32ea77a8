#include "design/MacSoftBlur.h"

#include "design/detail/BoxBlur.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace MacSoftBlur {

namespace {

// From this radius (in pixels) on, the blur runs at half the size and is scaled back up: a quarter
// of the work, and it looks the same, since the blur takes away the detail the halving loses.
constexpr qreal HalvingFrom = 4;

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
    if (radius < HalvingFrom) {
        BoxBlur::blur(image, radius);
        return;
    }
    QImage half = BoxBlur::halved(image);
    // The halving and the doubling blur a little themselves, by a variance of one pixel² in all.
    BoxBlur::blur(half, std::sqrt(radius * radius - 1) / 2);
    BoxBlur::doubled(half, image);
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
