#include "home/detail/RibbonRaster.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace RibbonRaster {

namespace {

// The fade at each end of the ribbon, as a share of its width.
constexpr qreal FadeShare = 0.2;
constexpr int NewtonSteps = 6;

struct Point {
    qreal x = 0;
    qreal h = 0;
};

// One cubic segment of the spline.
struct Segment {
    Point p0, p1, p2, p3;

    static qreal at(qreal a, qreal b, qreal c, qreal d, qreal t)
    {
        const qreal u = 1 - t;
        return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
    }
    static qreal slope(qreal a, qreal b, qreal c, qreal d, qreal t)
    {
        const qreal u = 1 - t;
        return 3 * u * u * (b - a) + 6 * u * t * (c - b) + 3 * t * t * (d - c);
    }

    // The height where the segment crosses x; its x grows with t.
    qreal heightAt(qreal x) const
    {
        qreal t = std::clamp((x - p0.x) / (p3.x - p0.x), qreal(0), qreal(1));
        for (int step = 0; step < NewtonSteps; ++step) {
            const qreal miss = at(p0.x, p1.x, p2.x, p3.x, t) - x;
            const qreal rate = slope(p0.x, p1.x, p2.x, p3.x, t);
            if (std::abs(miss) < 1e-6 || rate <= 0)
                break;
            t = std::clamp(t - miss / rate, qreal(0), qreal(1));
        }
        return at(p0.h, p1.h, p2.h, p3.h, t);
    }
};

}  // namespace

void halfHeights(std::span<const double> values, double amplitude, qreal mid, qreal width, qreal columnWidth,
                 std::span<float> out)
{
    const auto n = qsizetype(values.size());
    if (n < 2)
        return;
    const qreal step = width / qreal(n - 1);
    const auto point = [&](qsizetype j) {
        j = std::clamp<qsizetype>(j, 0, n - 1);
        return Point{qreal(j) * step, values[j] * amplitude * mid};
    };
    const auto segment = [&](qsizetype i) {
        const Point before = point(i - 2), start = point(i - 1), end = point(i), after = point(i + 1);
        return Segment{start,
                       {start.x + (end.x - before.x) / 6, start.h + (end.h - before.h) / 6},
                       {end.x - (after.x - start.x) / 6, end.h - (after.h - start.h) / 6},
                       end};
    };
    const qreal ratio = 1 / columnWidth;
    qsizetype current = -1;
    Segment curve;
    for (std::size_t column = 0; column < out.size(); ++column) {
        const qreal x = (qreal(column) + 0.5) * columnWidth;
        const qsizetype i = std::clamp<qsizetype>(qsizetype(std::floor(x / step)) + 1, 1, n - 1);
        if (i != current) {
            curve = segment(i);
            current = i;
        }
        out[column] = float(curve.heightAt(x) * ratio);
    }
}

namespace {

// One blend of a colour over premultiplied pixels at an opacity held in 16 fractional bits.
struct Blend {
    std::array<quint32, 4> colour;  // red, green, blue and alpha, 0…255
    quint32 over = 0;

    Blend(const std::array<quint32, 4>& rgba, qreal opacity)
        : colour(rgba)
        , over(quint32(std::lround(std::clamp(opacity, qreal(0), qreal(1)) * 65536)))
    {
    }

    QRgb operator()(QRgb pixel) const
    {
        const quint32 keep = 65536 - over;
        const auto mix = [&](quint32 source, quint32 kept) { return int((source * over + kept * keep + 32768) >> 16); };
        return qRgba(mix(colour[0], qRed(pixel)), mix(colour[1], qGreen(pixel)), mix(colour[2], qBlue(pixel)),
                     mix(colour[3], qAlpha(pixel)));
    }
};

}  // namespace

void fill(QImage& image, std::span<const float> halfHeights, qreal middle, const QColor& colour, qreal opacity)
{
    const int columns = std::min(image.width(), int(halfHeights.size()));
    const int rows = image.height();
    uchar* const pixels = image.bits();
    if (!pixels || columns <= 0)
        return;
    const qsizetype stride = image.bytesPerLine();
    const std::array<quint32, 4> rgba{quint32(colour.red()), quint32(colour.green()), quint32(colour.blue()), 255};
    const qreal alpha = colour.alphaF() * opacity;
    for (int column = 0; column < columns; ++column) {
        const qreal across = (column + 0.5) / image.width();
        const qreal fade = std::clamp(std::min(across, 1 - across) / FadeShare, qreal(0), qreal(1));
        const qreal strength = alpha * fade;
        const qreal top = middle - halfHeights[column];
        const qreal bottom = middle + halfHeights[column];
        if (strength <= 0 || bottom <= top)
            continue;
        const int first = std::max(0, int(std::floor(top)));
        const int last = std::min(rows - 1, int(std::ceil(bottom)) - 1);
        if (first > last)
            continue;
        // Rows wholly inside the span share one blend; only its two ends are shaded by cover.
        const Blend whole(rgba, strength);
        const auto at = [&](int row) { return reinterpret_cast<QRgb*>(pixels + row * stride) + column; };
        const auto shade = [&](int row) {
            const qreal cover = std::min(qreal(row + 1), bottom) - std::max(qreal(row), top);
            if (cover > 0)
                *at(row) = Blend(rgba, strength * std::min(cover, qreal(1)))(*at(row));
        };
        shade(first);
        for (int row = first + 1; row < last; ++row)
            *at(row) = whole(*at(row));
        if (last > first)
            shade(last);
    }
}

}  // namespace RibbonRaster
