#pragma once

#include <QImage>
#include <QRectF>

#include <optional>

class QPainter;
class QPainterPath;

// The soft edge of the panel: a rounded rectangle inset by 2 points, filled white and blurred by 2,
// so that whatever it masks fades out toward its edges.
namespace MacPanelEdgeMask {

// A nine-part image of the mask: corners of capInset points stay fixed, the middle row and column
// stretch.
struct Image {
    QImage image;  // (2 × capInset + 1) points square at scale 2
    int capInset = 0;
};

// The mask in rect.
void paint(QPainter& painter, const QRectF& rect, qreal radius);
// The mask image for a corner radius; nothing when it cannot be rendered.
std::optional<Image> maskImage(qreal radius);
// Draws image stretched over target, its corners kept.
void drawNinePart(QPainter& painter, const QRectF& target, const Image& image);

// A rounded rectangle; the one shape of the surfaces.
QPainterPath roundedRect(const QRectF& rect, qreal radius);

}  // namespace MacPanelEdgeMask
