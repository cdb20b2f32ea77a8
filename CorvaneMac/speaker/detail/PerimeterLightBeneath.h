#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>

class QPainter;
class QWidget;

// What lies beneath a light that overlays a whole surface, kept from the window's own repaints, so
// that a step of the light alone redraws its band straight into the window's backing store. Qt
// would otherwise repaint every widget under the band at each step, as the light is translucent.
// Every pixel beneath that changes is repainted by Qt, and so passes through the light's own paint
// where it is kept: the kept pixels stay current for as long as each paint of the light goes to
// the backing store.
class PerimeterLightBeneath {
public:
    // Keeps what `painter`, the light widget's own painter, finds beneath `area` (the widget's
    // coordinates) in the backing store before the light is drawn; forgets everything kept when
    // the paint goes elsewhere (a grab, a graphics effect).
    void keep(const QWidget& light, const QPainter& painter, const QRegion& area);
    void forget();

    // Draws `area` of the light widget anew without repainting what lies beneath: the kept pixels,
    // then `image` (the light, covering the widget from its origin) over them; and shows it.
    // Returns the part it could not draw this way (not kept, under another widget, off screen),
    // for the caller to have Qt repaint.
    QRegion drawOver(QWidget& light, const QRegion& area, const QImage& image);

private:
    QImage m_pixels;
    // Where the kept pixels are current, in the widget's coordinates, and where in its window the
    // widget was when they were kept.
    QRegion m_kept;
    QPoint m_origin;
};
