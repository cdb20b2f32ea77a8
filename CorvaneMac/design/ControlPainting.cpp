#include "design/ControlPainting.h"

#include "design/MacPanelEdgeMask.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ControlPainting {

namespace {

// The dash of a disabled outline: 3 on, 2 off, in points.
constexpr qreal DashOn = 3;
constexpr qreal DashOff = 2;
constexpr qreal OutlineMiterLimit = 10;
// Stacked translucent discs stand in for a blur: dense in the middle, thin at the edge.
constexpr int ShadowLayers = 4;

qreal capsuleRadius(const QRectF& rect)
{
    return std::min(rect.width(), rect.height()) / 2;
}

}  // namespace

void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour, qreal width,
                  bool dashed)
{
    if (colour.alpha() == 0)
        return;
    const qreal half = width / 2;
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(OutlineMiterLimit);
    if (dashed)
        pen.setDashPattern({DashOn / width, DashOff / width});  // Qt counts dashes in pen widths
    painter.strokePath(MacPanelEdgeMask::roundedRect(rect.adjusted(half, half, -half, -half),
                                                     std::max<qreal>(radius - half, 0)),
                       pen);
}

void strokeCapsuleInside(QPainter& painter, const QRectF& rect, const QColor& colour, qreal width)
{
    strokeInside(painter, rect, capsuleRadius(rect), colour, width);
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour)
{
    if (colour.alpha() != 0)
        painter.fillPath(MacPanelEdgeMask::roundedRect(rect, radius), colour);
}

void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    fillRounded(painter, rect, capsuleRadius(rect), colour);
}

void circleShadow(QPainter& painter, const QRectF& circle, const QColor& colour, qreal radius, qreal drop)
{
    QColor layer = colour;
    layer.setAlphaF(colour.alphaF() / ShadowLayers);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(layer);
    const QRectF dropped = circle.translated(0, drop);
    for (int step = 1; step <= ShadowLayers; ++step) {
        const qreal spread = radius * step / ShadowLayers - radius / 2;
        painter.drawEllipse(dropped.adjusted(-spread, -spread, spread, spread));
    }
    painter.restore();
}

}  // namespace ControlPainting
