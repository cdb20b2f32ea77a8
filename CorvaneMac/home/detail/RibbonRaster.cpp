#include "home/detail/RibbonRaster.h"

#include <algorithm>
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

void fill(QImage& image, std::span<const float> halfHeights, qreal middle, const QColor& colour, qreal opacity)
{
    const int columns = std::min(image.width(), int(halfHeights.size()));
    const int rows = image.height();
    uchar* const pixels = image.bits();
    if (!pixels || columns <= 0)
        return;
    const qsizetype stride = image.bytesPerLine();
    const qreal red = colour.redF() * 255;
    const qreal green = colour.greenF() * 255;
    const qreal blue = colour.blueF() * 255;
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
        for (int row = first; row <= last; ++row) {
            const qreal cover = std::min(qreal(row + 1), bottom) - std::max(qreal(row), top);
            if (cover <= 0)
                continue;
            const qreal a = strength * std::min(cover, qreal(1));
            QRgb* pixel = reinterpret_cast<QRgb*>(pixels + row * stride) + column;
            const qreal keep = 1 - a;
            *pixel = qRgba(int(red * a + qRed(*pixel) * keep + 0.5), int(green * a + qGreen(*pixel) * keep + 0.5),
                           int(blue * a + qBlue(*pixel) * keep + 0.5), int(255 * a + qAlpha(*pixel) * keep + 0.5));
        }
    }
}

}  // namespace RibbonRaster
