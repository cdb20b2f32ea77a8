#include "speaker/detail/PerimeterLightLayers.h"

#include "design/MacPalette.h"
#include "design/MacSoftBlur.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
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

// v / 255 rounded, for v up to 255²; in 16 bits and shifts, so that loops of it vectorise.
constexpr quint16 divideBy255(quint16 v)
{
    const auto rounded = quint16(v + 128);
    // Under 2^16 for v up to 255², so nothing needs wider lanes.
    const auto scaled = quint16(rounded + (rounded >> 8));
    return quint16(scaled >> 8);
}

}  // namespace

PerimeterLightLayers::PerimeterLightLayers(const Shape& shape)
    : m_shape(shape)
{
    if (shape.size.isEmpty() || shape.stopCount < 2 || shape.stopCount > 256)
        return;
    std::vector<Layer> layers[2];
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < shape.stopCount; ++k)
            layers[pass].push_back(makeLayer(pass, k));
    }
    keepRuns(layers);
}

PerimeterLightLayers::Layer PerimeterLightLayers::makeLayer(int pass, int stop) const
{
    const PassStyle& style = Passes[pass];
    const QRect bounds(QPoint(), m_shape.size);
    const int reach = int(MacSoftBlur::reach(style.blurRadius));
    const QRectF area = stopArea(m_shape, style, stop);
    const QRect covered = area.toAlignedRect().adjusted(-reach, -reach, reach, reach) & bounds;
    const QSize pixels = (QSizeF(covered.size()) * m_shape.ratio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(m_shape.ratio);
    std::vector<qreal> unit(m_shape.stopCount, 0);
    unit[stop] = 1;
    {
        QPainter painter(&image);
        painter.translate(-covered.topLeft());
        drawPass(painter, m_shape, style, area, shading(m_shape, unit));
    }
    return {std::move(image), (QPointF(covered.topLeft()) * m_shape.ratio).toPoint()};
}

void PerimeterLightLayers::keepRuns(const std::vector<Layer> (&layers)[2])
{
    // Each layer's rows trimmed to their lit pixels; the band is every row's lit spans merged.
    struct Span {
        int y;
        int left;
        int right;  // one past the last
        bool operator<(const Span& other) const { return y != other.y ? y < other.y : left < other.left; }
    };
    // One span per run, in the runs' order.
    std::vector<Span> spans;
    // Where each stop's light reaches, in device pixels.
    std::vector<QRect> reach(m_shape.stopCount);
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < m_shape.stopCount; ++k) {
            const Layer& layer = layers[pass][k];
            for (int y = 0; y < layer.image.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(layer.image.constScanLine(y));
                int left = 0;
                int right = layer.image.width();
                while (left < right && qAlpha(line[left]) == 0)
                    ++left;
                while (right > left && qAlpha(line[right - 1]) == 0)
                    --right;
                if (left == right)
                    continue;
                const Span span{layer.at.y() + y, layer.at.x() + left, layer.at.x() + right};
                spans.push_back(span);
                reach[k] |= QRect(QPoint(span.left, span.y), QPoint(span.right - 1, span.y));
                const quint32 at = quint32(m_opacities.size());
                for (int x = left; x < right; ++x)
                    m_opacities.push_back(quint8(qAlpha(line[x])));
                m_runs.push_back({0, at, quint32(right - left), quint8(k), quint8(pass)});
            }
        }
    }
    std::vector<Span> sorted = spans;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Span> merged;
    for (const Span& span : sorted) {
        if (!merged.empty() && merged.back().y == span.y && span.left <= merged.back().right)
            merged.back().right = std::max(merged.back().right, span.right);
        else
            merged.push_back(span);
    }
    const int width = int(m_shape.size.width() * m_shape.ratio + 0.5);
    quint32 sums = 0;
    for (const Span& span : merged) {
        m_band.push_back({quint32(span.y * width + span.left), sums, quint32(span.right - span.left)});
        sums += quint32(span.right - span.left);
    }
    for (const QRect& rect : reach) {
        m_reach.push_back(
            QRectF(QPointF(rect.topLeft()) / m_shape.ratio, QSizeF(rect.size()) / m_shape.ratio).toAlignedRect());
        m_lit += m_reach.back();
    }
    m_sums[0].assign(sums, 0);
    m_sums[1].assign(sums, 0);
    // Each run lies within one merged span of its row.
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        const auto within = std::upper_bound(merged.begin(), merged.end(), spans[i]) - 1;
        m_runs[i].sum = m_band[std::size_t(within - merged.begin())].sum + quint32(spans[i].left - within->left);
    }
}

QRegion PerimeterLightLayers::compose(std::span<const qreal> stops, QImage& light)
{
    if (isEmpty()) {
        light = QImage();
        return {};
    }
    QList<int> alphas;
    alphas.reserve(m_shape.stopCount);
    for (int k = 0; k < m_shape.stopCount; ++k)
        alphas.append(k < int(stops.size()) ? int(std::lround(std::clamp<qreal>(stops[k], 0, 1) * 255)) : 0);
    const QSize pixels = (QSizeF(m_shape.size) * m_shape.ratio).toSize();
    if (light.size() != pixels || light.format() != QImage::Format_ARGB32_Premultiplied) {
        light = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        light.fill(Qt::transparent);
        m_drawn.clear();
    }
    std::vector<int> moved;
    for (int k = 0; k < m_shape.stopCount; ++k) {
        if (m_drawn.isEmpty() || m_drawn[k] != alphas[k])
            moved.push_back(k);
    }
    m_drawn = std::move(alphas);
    if (moved.empty())
        return {};
    light.setDevicePixelRatio(1);
    addUp(light);
    light.setDevicePixelRatio(m_shape.ratio);
    if (int(moved.size()) == m_shape.stopCount)
        return m_lit;
    QRegion changed;
    for (const int k : moved)
        changed += m_reach[k];
    return changed;
}

void PerimeterLightLayers::addUp(QImage& light)
{
    std::array<quint16, 256> strengths{};
    std::copy(m_drawn.begin(), m_drawn.end(), strengths.begin());
    for (std::vector<quint16>& sums : m_sums)
        std::fill(sums.begin(), sums.end(), 0);
    // Sums of opacity × strength, 255² for full; the layers add up where neighbouring stops blend.
    for (const Run& run : m_runs) {
        const quint16 strength = strengths[run.stop];
        if (strength == 0)
            continue;
        // Pointers the compiler knows apart, so that the loop keeps its length and pointers in
        // registers.
        quint16* __restrict const sums = m_sums[run.pass].data() + run.sum;
        const quint8* __restrict const opacities = m_opacities.data() + run.opacity;
        const quint32 length = run.length;
        for (quint32 i = 0; i < length; ++i)
            sums[i] += quint16(strength * opacities[i]);
    }
    // The light has one colour, premultiplied by each pixel's opacity; worked out rather than
    // looked up, so that the loop runs on vectors.
    const QRgb colour = m_shape.colour.rgb();
    const auto red = quint16(qRed(colour));
    const auto green = quint16(qGreen(colour));
    const auto blue = quint16(qBlue(colour));
    // Rows of 32-bit pixels are never padded: a pixel's offset is its place in the bits.
    auto* const pixels = reinterpret_cast<QRgb*>(light.bits());
    for (const BandRow& row : m_band) {
        const quint16* __restrict const wide = m_sums[0].data() + row.sum;
        const quint16* __restrict const narrow = m_sums[1].data() + row.sum;
        QRgb* __restrict const out = pixels + row.pixel;
        const quint32 length = row.length;
        for (quint32 i = 0; i < length; ++i) {
            const quint16 w = divideBy255(wide[i]);
            const quint16 n = divideBy255(narrow[i]);
            // The narrow pass lies over the wide one.
            const quint16 a = quint16(n + divideBy255(quint16(w * (255 - n))));
            out[i] = quint32(a) << 24 | quint32(divideBy255(quint16(red * a))) << 16
                | quint32(divideBy255(quint16(green * a))) << 8 | divideBy255(quint16(blue * a));
        }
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
