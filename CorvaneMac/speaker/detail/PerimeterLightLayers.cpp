#include "speaker/detail/PerimeterLightLayers.h"

#include "design/MacCachedLayer.h"
#include "design/MacPalette.h"
#include "design/MacSoftBlur.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr qreal PathInset = 1.4;
// A stop's layer starts and ends on this grid (points), so that a blur halving its layer meets
// the same pixel pairs as it does on the whole ring.
constexpr int Grid = 4;
// Points along each side of a stop's wedge, enough to follow the ring's corners.
constexpr int WedgeSteps = 4;
// A stop's light reaches its neighbours' stops, in stops.
constexpr qreal WedgeReach = 1.1;
// Slices of rows that Qt blends on this thread.
constexpr int SliceRows = MacCachedLayer::SliceRows;

struct PassStyle {
    qreal blurRadius;
    qreal opacity;
    qreal lineWidth;
};

constexpr PassStyle Passes[] = {{6, 0.52, 14}, {2.4, 0.64, 5}};

using Shape = PerimeterLightLayers::Shape;

QRectF boundsOf(const Shape& shape)
{
    return QRectF(QPointF(), QSizeF(shape.size));
}

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath ringPath(const Shape& shape)
{
    return roundedRect(boundsOf(shape).adjusted(PathInset, PathInset, -PathInset, -PathInset),
                       std::max<qreal>(shape.cornerRadius - 1, 0));
}

// Where stop k of count sits on the gradient; Qt's conical gradient runs counter-clockwise on
// screen, the ring clockwise.
qreal positionOf(int k, int count)
{
    return 1 - qreal(k) / (count - 1);
}

QConicalGradient shading(const Shape& shape, std::span<const qreal> strengths)
{
    QConicalGradient gradient(boundsOf(shape).center(), 0);
    for (int k = 0; k < int(strengths.size()); ++k)
        gradient.setColorAt(positionOf(k, shape.stopCount), withOpacity(shape.colour, strengths[k]));
    return gradient;
}

// One pass of the ring shaded by gradient, as much of it as lies in `area`, laid down by painter.
void drawPass(QPainter& painter, const Shape& shape, const PassStyle& pass, const QRectF& area,
              const QConicalGradient& gradient)
{
    const QPainterPath path = ringPath(shape);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(roundedRect(boundsOf(shape), shape.cornerRadius));
    painter.setOpacity(pass.opacity);
    MacSoftBlur::drawBlurred(painter, area, pass.blurRadius, [&](QPainter& layer) {
        layer.setRenderHint(QPainter::Antialiasing);
        layer.strokePath(path, QPen(QBrush(gradient), pass.lineWidth));
    });
}

// The part of the widget where stop k's share of the pass's stroke lies, on the grid: the stroke's
// band within the wedge between the stop's neighbours, and a little more for the steps of the
// gradient's colour table.
QRectF stopArea(const Shape& shape, const PassStyle& pass, int k)
{
    const QRectF bounds = boundsOf(shape);
    const qreal step = 1.0 / (shape.stopCount - 1);
    const qreal from = std::max<qreal>(positionOf(k, shape.stopCount) - WedgeReach * step, -step);
    const qreal to = std::min<qreal>(positionOf(k, shape.stopCount) + WedgeReach * step, 1 + step);
    const qreal reach = std::hypot(bounds.width(), bounds.height());
    QPolygonF wedge{bounds.center()};
    for (int i = 0; i <= WedgeSteps; ++i) {
        const qreal angle = 2 * std::numbers::pi * (from + (to - from) * i / WedgeSteps);
        wedge << bounds.center() + reach * QPointF(std::cos(angle), -std::sin(angle));
    }
    const qreal half = pass.lineWidth / 2 + 1;
    QPainterPath outer;
    outer.addRect(bounds.adjusted(PathInset - half, PathInset - half, half - PathInset, half - PathInset));
    QPainterPath inner;
    inner.addRect(bounds.adjusted(PathInset + half, PathInset + half, -PathInset - half, -PathInset - half));
    QPainterPath wedgePath;
    wedgePath.addPolygon(wedge);
    const QRectF lying = outer.subtracted(inner).intersected(wedgePath).boundingRect();
    const auto down = [](qreal v) { return Grid * std::floor(v / Grid); };
    const auto up = [](qreal v) { return Grid * std::ceil(v / Grid); };
    return QRectF(QPointF(down(lying.left()), down(lying.top())), QPointF(up(lying.right()), up(lying.bottom())));
}

void drawSliced(QPainter& painter, QPoint at, const QImage& image, const QRect& source)
{
    for (int y = source.top(); y <= source.bottom(); y += SliceRows) {
        const QRect slice(source.left(), y, source.width(), std::min(SliceRows, source.bottom() + 1 - y));
        painter.drawImage(at + (slice.topLeft() - source.topLeft()), image, slice);
    }
}

}  // namespace

PerimeterLightLayers::PerimeterLightLayers(const Shape& shape)
    : m_shape(shape)
{
    if (shape.size.isEmpty() || shape.stopCount < 2)
        return;
    for (int pass = 0; pass < 2; ++pass) {
        m_passes[pass] = makePass(pass);
        for (const Layer& layer : m_passes[pass])
            m_band += QRect(layer.at, layer.image.size());
    }
    // No pass reaches further in than its stroke's outer half and its blur.
    const PassStyle& wide = Passes[0];
    const qreal inset = (PathInset + wide.lineWidth / 2 + 1 + MacSoftBlur::reach(wide.blurRadius)) * shape.ratio;
    m_band -= QRectF(QPointF(), QSizeF(shape.size) * shape.ratio)
                  .adjusted(inset, inset, -inset, -inset)
                  .toAlignedRect()
                  .adjusted(1, 1, -1, -1);
}

PerimeterLightLayers::Pass PerimeterLightLayers::makePass(int pass) const
{
    const PassStyle& style = Passes[pass];
    const QRect bounds(QPoint(), m_shape.size);
    const int reach = int(MacSoftBlur::reach(style.blurRadius));
    Pass layers;
    layers.reserve(m_shape.stopCount);
    for (int k = 0; k < m_shape.stopCount; ++k) {
        const QRectF area = stopArea(m_shape, style, k);
        const QRect covered = area.toAlignedRect().adjusted(-reach, -reach, reach, reach) & bounds;
        const QSize pixels = (QSizeF(covered.size()) * m_shape.ratio).toSize();
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(m_shape.ratio);
        std::vector<qreal> unit(m_shape.stopCount, 0);
        unit[k] = 1;
        {
            QPainter painter(&image);
            painter.translate(-covered.topLeft());
            drawPass(painter, m_shape, style, area, shading(m_shape, unit));
        }
        image.setDevicePixelRatio(1);
        layers.push_back({std::move(image), (QPointF(covered.topLeft()) * m_shape.ratio).toPoint()});
    }
    return layers;
}

QRegion PerimeterLightLayers::compose(std::span<const qreal> stops, QImage& light)
{
    if (isEmpty()) {
        light = QImage();
        return {};
    }
    QList<int> alphas;
    alphas.reserve(qsizetype(stops.size()));
    for (const qreal stop : stops)
        alphas.append(int(std::lround(std::clamp<qreal>(stop, 0, 1) * 255)));
    const QSize pixels = (QSizeF(m_shape.size) * m_shape.ratio).toSize();
    if (light.size() != pixels || light.format() != QImage::Format_ARGB32_Premultiplied) {
        light = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        light.fill(Qt::transparent);
        m_drawn.clear();
    }
    if (m_narrow.size() != pixels)
        m_narrow = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    QRegion changed;
    for (int k = 0; k < int(alphas.size()) && k < m_shape.stopCount; ++k) {
        if (m_drawn.size() == alphas.size() && m_drawn[k] == alphas[k])
            continue;
        for (const Pass& pass : m_passes)
            changed += QRect(pass[k].at, pass[k].image.size());
    }
    changed &= m_band;
    m_drawn = std::move(alphas);
    if (changed.isEmpty())
        return {};
    light.setDevicePixelRatio(1);
    addUp(m_passes[0], m_drawn, light, m_band);
    addUp(m_passes[1], m_drawn, m_narrow, m_band);
    {
        QPainter painter(&light);
        for (const QRect& rect : m_band)
            drawSliced(painter, rect.topLeft(), m_narrow, rect);
    }
    light.setDevicePixelRatio(m_shape.ratio);
    QRegion area;
    for (const QRect& rect : changed)
        area += QRectF(QPointF(rect.topLeft()) / m_shape.ratio, QSizeF(rect.size()) / m_shape.ratio).toAlignedRect();
    return area;
}

void PerimeterLightLayers::addUp(const Pass& pass, std::span<const int> alphas, QImage& into, const QRegion& band)
{
    for (const QRect& rect : band) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            std::memset(into.scanLine(y) + rect.left() * sizeof(QRgb), 0, rect.width() * sizeof(QRgb));
    }
    QPainter painter(&into);
    // The layers overlap where neighbouring stops blend, and add up there.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (std::size_t k = 0; k < pass.size() && k < alphas.size(); ++k) {
        if (alphas[k] == 0)
            continue;
        painter.setOpacity(alphas[k] / 255.0);
        drawSliced(painter, pass[k].at, pass[k].image, pass[k].image.rect());
    }
}

QImage PerimeterLightLayers::drawnWhole(const Shape& shape, std::span<const qreal> stops)
{
    QImage light((QSizeF(shape.size) * shape.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (light.isNull())
        return light;
    light.setDevicePixelRatio(shape.ratio);
    light.fill(Qt::transparent);
    const QConicalGradient gradient = shading(shape, stops);
    QPainter painter(&light);
    for (const PassStyle& pass : Passes)
        drawPass(painter, shape, pass, boundsOf(shape), gradient);
    return light;
}
