#include "design/ControlPainting.h"

#include "design/MacPanelEdgeMask.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>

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

// A rounded fill in device pixels, in 64ths of a pixel: where it starts inside its first pixel,
// its size and its corner, and how it is drawn at how many device pixels a point.
struct RoundedFill {
    QPoint offset;
    QSize size;
    int radius = 0;
    QRgb colour = 0;
    bool antialiased = false;
    int scale = 0;

    bool operator==(const RoundedFill&) const = default;
};

size_t qHash(const RoundedFill& fill, size_t seed = 0)
{
    return qHashMulti(seed, fill.offset.x(), fill.offset.y(), fill.size.width(), fill.size.height(), fill.radius,
                      fill.colour, fill.antialiased, fill.scale);
}

constexpr int Sixty4ths = 64;
// Larger fills are filled each time: few repaint often, and their images would crowd the cache.
constexpr qsizetype LargestKeptBytes = 256 * 1024;
constexpr int KeptKiB = 4 * 1024;

// Fills drawn last: a control repainted under a moving light copies its face instead of filling
// the path again, which for a shape of many spans also hands the fill to Qt's worker threads.
QCache<RoundedFill, QImage>& keptFills()
{
    static thread_local QCache<RoundedFill, QImage> kept(KeptKiB);
    return kept;
}

qreal pixels(int sixty4ths)
{
    return qreal(sixty4ths) / Sixty4ths;
}

QRectF shapeOf(const RoundedFill& fill)
{
    return {pixels(fill.offset.x()), pixels(fill.offset.y()), pixels(fill.size.width()), pixels(fill.size.height())};
}

QSize imageSizeOf(const RoundedFill& fill)
{
    const QRectF shape = shapeOf(fill);
    return {int(std::ceil(shape.right())), int(std::ceil(shape.bottom()))};
}

QImage drawnFill(const RoundedFill& fill)
{
    const QRectF shape = shapeOf(fill);
    QImage image(imageSizeOf(fill), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, fill.antialiased);
    painter.fillPath(MacPanelEdgeMask::roundedRect(shape, pixels(fill.radius)), QColor::fromRgba(fill.colour));
    painter.end();
    image.setDevicePixelRatio(pixels(fill.scale));
    return image;
}

// Draws the fill from the kept image of it where the painter only moves and scales evenly and
// blends over; false where it must be filled.
bool fillKept(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour)
{
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale || transform.m11() != transform.m22() || transform.m11() <= 0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const qreal scale = transform.m11();
    const auto sixty4ths = [](qreal amount) { return int(std::lround(amount * Sixty4ths)); };
    if (qreal(sixty4ths(scale)) / Sixty4ths != scale)
        return false;
    const QRectF device = transform.mapRect(rect);
    const QPointF origin(std::floor(device.left()), std::floor(device.top()));
    const RoundedFill fill{QPoint(sixty4ths(device.left() - origin.x()), sixty4ths(device.top() - origin.y())),
                           QSize(sixty4ths(device.width()), sixty4ths(device.height())),
                           sixty4ths(std::clamp<qreal>(radius, 0, capsuleRadius(rect)) * scale), colour.rgba(),
                           painter.testRenderHint(QPainter::Antialiasing), sixty4ths(scale)};
    QCache<RoundedFill, QImage>& kept = keptFills();
    const QImage* image = kept.object(fill);
    if (!image) {
        // Measured before drawing: a fill too large to keep is filled straight away, not twice.
        const QSize size = imageSizeOf(fill);
        if (qsizetype(size.width()) * size.height() * 4 > LargestKeptBytes)
            return false;
        auto drawn = std::make_unique<QImage>(drawnFill(fill));
        if (drawn->isNull())
            return false;
        const int cost = int(drawn->sizeInBytes() / 1024) + 1;
        image = drawn.get();
        if (!kept.insert(fill, drawn.release(), cost))
            return false;
    }
    painter.drawImage(transform.inverted().map(origin), *image);
    return true;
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
    if (colour.alpha() != 0 && !rect.isEmpty() && !fillKept(painter, rect, radius, colour))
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
