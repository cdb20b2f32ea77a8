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
// that is linear in each stop's strength. So each stop's light at full strength is made once per
// pass, in its own small rectangle, and the light of any strengths is those layers added up in
// proportion, then the narrow pass laid over the wide one: a step of the levels composes cached
// images and never strokes or blurs.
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
    bool isEmpty() const { return m_passes[0].empty(); }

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
    using Pass = std::vector<Layer>;

    Pass makePass(int pass) const;
    static void addUp(const Pass& pass, std::span<const int> alphas, QImage& into, const QRegion& band);

    Shape m_shape;
    Pass m_passes[2];
    // Where any layer reaches, in device pixels.
    QRegion m_band;
    QImage m_narrow;
    // The strengths composed last, as the 8-bit opacities they were drawn at.
    QList<int> m_drawn;
};
