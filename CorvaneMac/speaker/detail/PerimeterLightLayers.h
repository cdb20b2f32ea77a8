#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <span>
#include <vector>

// The fixed parts of a perimeter light for one size, colour, corner and pixel ratio. The ring is
// two passes (a wide and a narrow stroke along the edge, shaded by a conical gradient of the
// stops, blurred, clipped to the rounded surface and laid down at the pass's opacity); all of
// that is linear in each stop's strength, and every pixel has the one colour. So each stop's light
// at full strength is made once per pass, and what is kept is the opacity it lends each pixel, row
// by row. The light of any strengths is those opacities added up in proportion, the narrow pass
// laid over the wide one: a step of the levels is a few multiply-adds per pixel, in runs along
// the rows, and never strokes, blurs or blends images.
class PerimeterLightLayers {
public:
    struct Shape {
        QSize size;
        qreal ratio = 1;
        qreal cornerRadius = 0;
        QColor colour;
        int stopCount = 0;
        bool operator==(const Shape&) const = default;
    };

    PerimeterLightLayers() = default;
    explicit PerimeterLightLayers(const Shape& shape);

    const Shape& shape() const { return m_shape; }
    bool isEmpty() const { return m_reach.empty(); }

    // Composes the light of `stops` (one strength 0…1 per stop) into `light`, made at the shape's
    // device size when it has another; returns the area that changed since the strengths composed
    // last, in the widget's coordinates.
    QRegion compose(std::span<const qreal> stops, QImage& light);
    // The ring as the light draws it, stroked and blurred whole: what the layers add up to.
    static QImage drawnWhole(const Shape& shape, std::span<const qreal> stops);

private:
    // One stop's light in one pass, placed in device pixels.
    struct Layer {
        QImage image;
        QPoint at;
    };
    // A row of the band: the pixels from `pixel` (an offset into the light's pixels) on, whose
    // sums lie from `sum` on.
    struct BandRow {
        quint32 pixel;
        quint32 sum;
        quint32 length;
    };
    // A row of one stop's light in one pass: `length` opacities from `opacity` on, added to the
    // sums from `sum` on.
    struct Run {
        quint32 sum;
        quint32 opacity;
        quint32 length;
        quint8 stop;
        quint8 pass;
    };

    Layer makeLayer(int pass, int stop) const;
    void keepRuns(const std::vector<Layer> (&layers)[2]);
    void addUp(QImage& light);

    Shape m_shape;
    std::vector<BandRow> m_band;
    std::vector<Run> m_runs;
    std::vector<quint8> m_opacities;
    // Each pass's sums of opacity × strength over the band, kept to save allocating them. A pass
    // lays down at most two thirds of full opacity, so a sum stays under 255 × 255 × 2 / 3 and 16
    // bits hold it, twice as many to a vector as 32.
    std::vector<quint16> m_sums[2];
    // Where each stop's light reaches, in the widget's coordinates, and where all of it does: a
    // voice moves every stop at each step, and a region made anew of every stop's is costly.
    std::vector<QRect> m_reach;
    QRegion m_lit;
    // The strengths composed last, as 8-bit opacities.
    QList<int> m_drawn;
};
