#pragma once

#include <QColor>
#include <QImage>

#include <span>

// The voice waveform's bands drawn straight into premultiplied pixels, a column at a time. A band
// is the region between a smooth curve through its values and the curve's mirror image about the
// middle, so every column holds one span, whose two ends are antialiased by the share of their
// pixel they cover. Qt's antialiased path fill takes about a millisecond for a ribbon this wide;
// this takes a small part of that.
namespace RibbonRaster {

// The height above the middle, in device pixels, of the smooth curve through `values` at the
// centre of each of out.size() device columns of width `columnWidth` points: the curve runs
// through the points (j × width / (n − 1), value × amplitude × mid), a uniform Catmull-Rom spline
// whose ends repeat the first and last points. Nothing is written for fewer than two values.
void halfHeights(std::span<const double> values, double amplitude, qreal mid, qreal width, qreal columnWidth,
                 std::span<float> out);

// Lays the band of `halfHeights` about `middle` (device pixels) over image (premultiplied ARGB), in
// colour at opacity, fading in over the first fifth of the width and out over the last.
void fill(QImage& image, std::span<const float> halfHeights, qreal middle, const QColor& colour, qreal opacity);

}  // namespace RibbonRaster
