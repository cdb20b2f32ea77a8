#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;
class QPainterPath;

// The one soft blur of the views, for feathered masks, glows and shadows. A radius is the standard
// deviation of the Gaussian it approximates, in points; the blur reaches about three radii.
namespace MacSoftBlur {

// How far a blur of radius reaches beyond what it blurs.
qreal reach(qreal radius);

// Blurs a premultiplied ARGB image in place by radius pixels; what lies outside the image counts as
// transparent.
void blur(QImage& image, qreal radius);

// Draws what draw paints inside bounds (painter coordinates), blurred by radius, at the painter's
// device pixel ratio and current opacity.
void drawBlurred(QPainter& painter, const QRectF& bounds, qreal radius,
                 const std::function<void(QPainter&)>& draw);

// A shadow of shape in colour, blurred by radius and moved by offset.
void drawShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, qreal radius,
                QPointF offset);

}  // namespace MacSoftBlur
