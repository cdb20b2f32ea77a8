#include "shell/MacPanelResizeEdge.h"

#include <algorithm>

namespace {

constexpr double CornerZone = 14;
constexpr double EdgeZone = 6;
// The moving sides stay 4 points inside the screen area; the size at most the area less 16.
constexpr double ScreenMargin = 4;
constexpr double SizeMargin = 16;


using Edge = MacPanelResizeEdge;

// One axis of a frame: its low and high side.
struct Span {
    double low = 0;
    double high = 0;
};

enum class Moving { none, low, high };

Moving horizontal(Edge edge)
{
    switch (edge) {
    case Edge::left:
    case Edge::topLeft:
    case Edge::bottomLeft:
        return Moving::low;
    case Edge::right:
    case Edge::topRight:
    case Edge::bottomRight:
        return Moving::high;
    case Edge::top:
    case Edge::bottom:
        return Moving::none;
    }
    return Moving::none;
}

Moving vertical(Edge edge)
{
    switch (edge) {
    case Edge::top:
    case Edge::topLeft:
    case Edge::topRight:
        return Moving::low;
    case Edge::bottom:
    case Edge::bottomLeft:
    case Edge::bottomRight:
        return Moving::high;
    case Edge::left:
    case Edge::right:
        return Moving::none;
    }
    return Moving::none;
}

// The moving side follows the pointer inside the bounds; the length stays within [minimum, limit].
Span resizedSpan(Span start, Moving moving, double delta, double minimum, double limit, std::optional<Span> bounds)
{
    if (moving == Moving::low) {
        const double low = bounds ? std::max(start.low + delta, bounds->low) : start.low + delta;
        return {start.high - std::clamp(start.high - low, minimum, limit), start.high};
    }
    if (moving == Moving::high) {
        const double high = bounds ? std::min(start.high + delta, bounds->high) : start.high + delta;
        return {start.low, start.low + std::clamp(high - start.low, minimum, limit)};
    }
    return start;
}

double limitWithin(double maximum, std::optional<double> areaLength)
{
    return areaLength ? std::min(maximum, std::max(*areaLength - SizeMargin, 1.0)) : maximum;
}

}  // namespace

namespace MacPanelResizeEdges {

std::optional<MacPanelResizeEdge> hit(QPointF p, const QRectF& r)
{
    if (!(r.width() > 0) || !(r.height() > 0) || !r.contains(p))
        return std::nullopt;
    const double dl = p.x() - r.left();
    const double dr = r.right() - p.x();
    const double dt = p.y() - r.top();
    const double db = r.bottom() - p.y();
    if (dl < CornerZone && dt < CornerZone)
        return Edge::topLeft;
    if (dr < CornerZone && dt < CornerZone)
        return Edge::topRight;
    if (dl < CornerZone && db < CornerZone)
        return Edge::bottomLeft;
    if (dr < CornerZone && db < CornerZone)
        return Edge::bottomRight;
    if (dl < EdgeZone)
        return Edge::left;
    if (dr < EdgeZone)
        return Edge::right;
    if (dt < EdgeZone)
        return Edge::top;
    if (db < EdgeZone)
        return Edge::bottom;
    return std::nullopt;
}

Qt::CursorShape cursor(MacPanelResizeEdge edge)
{
    switch (edge) {
    case Edge::left:
    case Edge::right:
        return Qt::SizeHorCursor;
    case Edge::top:
    case Edge::bottom:
        return Qt::SizeVerCursor;
    case Edge::topLeft:
    case Edge::bottomRight:
        return Qt::SizeFDiagCursor;
    case Edge::topRight:
    case Edge::bottomLeft:
        return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

QList<std::pair<MacPanelResizeEdge, QRectF>> zones(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    if (!(w > 0) || !(h > 0))
        return {};
    const double c = std::min({CornerZone, w / 2, h / 2});
    const double e = std::min({EdgeZone, w / 2, h / 2});
    const double sideHeight = std::max(h - 2 * c, 0.0);
    const double sideWidth = std::max(w - 2 * c, 0.0);
    const QList<std::pair<MacPanelResizeEdge, QRectF>> all{
        {Edge::topLeft, {0, 0, c, c}},
        {Edge::topRight, {w - c, 0, c, c}},
        {Edge::bottomLeft, {0, h - c, c, c}},
        {Edge::bottomRight, {w - c, h - c, c, c}},
        {Edge::left, {0, c, e, sideHeight}},
        {Edge::right, {w - e, c, e, sideHeight}},
        {Edge::top, {c, 0, sideWidth, e}},
        {Edge::bottom, {c, h - e, sideWidth, e}},
    };
    QList<std::pair<MacPanelResizeEdge, QRectF>> shown;
    for (const auto& zone : all) {
        if (!zone.second.isEmpty())
            shown.append(zone);
    }
    return shown;
}

QRectF resizedFrame(MacPanelResizeEdge edge, const QRectF& start, QPointF delta, QSizeF minimum, QSizeF maximum,
                    const std::optional<QRectF>& area)
{
    const double widthLimit = limitWithin(maximum.width(), area ? std::optional(area->width()) : std::nullopt);
    const double heightLimit = limitWithin(maximum.height(), area ? std::optional(area->height()) : std::nullopt);
    const std::optional<QRectF> bounds = area
        ? std::optional(area->adjusted(ScreenMargin, ScreenMargin, -ScreenMargin, -ScreenMargin))
        : std::nullopt;
    const auto boundsSpan = [&](bool x) {
        return bounds ? std::optional<Span>(x ? Span{bounds->left(), bounds->right()}
                                              : Span{bounds->top(), bounds->bottom()})
                      : std::nullopt;
    };
    const Span xs = resizedSpan({start.left(), start.right()}, horizontal(edge), delta.x(),
                                std::min(minimum.width(), widthLimit), widthLimit, boundsSpan(true));
    const Span ys = resizedSpan({start.top(), start.bottom()}, vertical(edge), delta.y(),
                                std::min(minimum.height(), heightLimit), heightLimit, boundsSpan(false));
    QRectF frame(QPointF(xs.low, ys.low), QPointF(xs.high, ys.high));
    if (bounds && frame.width() <= bounds->width() && frame.height() <= bounds->height()) {
        frame.moveLeft(std::min(std::max(frame.left(), bounds->left()), bounds->right() - frame.width()));
        frame.moveTop(std::min(std::max(frame.top(), bounds->top()), bounds->bottom() - frame.height()));
    }
    return frame;
}

}  // namespace MacPanelResizeEdges
