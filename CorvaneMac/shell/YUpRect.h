#pragma once

#include <QPointF>
#include <QRectF>

// Edges of a QRectF read in y-up coordinates, where y() is the bottom edge.
namespace yup {

inline double minX(const QRectF& r) { return r.x(); }
inline double maxX(const QRectF& r) { return r.x() + r.width(); }
inline double minY(const QRectF& r) { return r.y(); }
inline double maxY(const QRectF& r) { return r.y() + r.height(); }
inline double midX(const QRectF& r) { return r.x() + r.width() / 2; }
inline double midY(const QRectF& r) { return r.y() + r.height() / 2; }
// The left edge and the top edge, as a window's place is saved.
inline QPointF topLeft(const QRectF& r) { return QPointF(minX(r), maxY(r)); }

}  // namespace yup
