#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Strokes and rings the controls share.
namespace ControlPainting {

// The width of every focus ring.
inline constexpr qreal FocusRingWidth = 2;
// Room left around a control for a focus ring drawn outside its shape.
inline constexpr int FocusRingRoom = 3;

// A rounded rectangle stroked inside its edge: the stroke never leaves rect.
void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour, qreal width,
                  bool dashed = false);
// A capsule (radius half the shorter side) stroked inside its edge.
void strokeCapsuleInside(QPainter& painter, const QRectF& rect, const QColor& colour, qreal width);
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour);
void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& colour);
// A soft shadow of colour under a circle, blurred out to radius and dropped by drop points.
void circleShadow(QPainter& painter, const QRectF& circle, const QColor& colour, qreal radius, qreal drop);

}  // namespace ControlPainting
