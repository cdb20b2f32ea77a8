#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <Qt>

#include <optional>
#include <utility>

// The eight places from which the panel is resized by hand. Rectangles are in Qt's y-down
// coordinates: `top` is the side of smallest y.
enum class MacPanelResizeEdge { left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight };

namespace MacPanelResizeEdges {

// The edge under `point` within `rect`: corners (14 points) win over sides (6 points); none
// outside the rectangle, inside its middle, or for an empty rectangle.
std::optional<MacPanelResizeEdge> hit(QPointF point, const QRectF& rect);

Qt::CursorShape cursor(MacPanelResizeEdge edge);

// The zones of a view of `size` that take the pointer for resizing, each with its edge: corner
// squares of min(14, half the view), side strips of min(6, half the view) between them. On a view
// of at least 28 points each way they cover exactly the points that hit() finds an edge for.
// Empty zones are left out.
QList<std::pair<MacPanelResizeEdge, QRectF>> zones(QSizeF size);

// The window frame after the pointer moved by `delta` from where a resize of `start` by `edge`
// began. The moving sides keep the size within [minimum, maximum]; with a screen `area` (its
// available geometry) the size is also held to the area less 16 points and the moving sides, then
// the whole frame when it fits, stay 4 points inside it.
QRectF resizedFrame(MacPanelResizeEdge edge, const QRectF& start, QPointF delta, QSizeF minimum, QSizeF maximum,
                    const std::optional<QRectF>& area);

}  // namespace MacPanelResizeEdges
