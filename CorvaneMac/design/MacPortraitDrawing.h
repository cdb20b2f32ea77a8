#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

// The persona's face, our own art, drawn with QPainter: the hair in the source pigment of
// MacPortraitPigment, skin and features clear of any pigment, and the eyes warm where they glow, so
// that recolouring finds hair and eyes. Everything is drawn in a square design space of
// DesignSide units; callers scale the painter. The portrait preview draws it still; the portrait
// art generator draws the animation frames and eye poses of the bundled artwork from it.
namespace MacPortraitDrawing {

constexpr qreal DesignSide = 208;

// How the eyes look.
struct Eyes {
    // 0 closed, 1 open, above 1 wide open; the upper lid moves, the lower one stays.
    qreal openness = 1;
    // Where the pupils look, in design units from the middle of each eye.
    QPointF gaze = QPointF();
    // 0 dark, 1 fully lit: the iris turns warm and a glow fills the eye.
    qreal glow = 0;
    // Closed in two content arcs instead of lids.
    bool smiling = false;
};

// How far the hair swings, in design units at the tips: `amount` × sin(2π × `phase`).
struct Sway {
    qreal phase = 0;
    qreal amount = 0;

    qreal offset() const;
};

// The whole face; without eyes the sockets are left as skin.
void drawFace(QPainter& painter, const Sway& sway, const std::optional<Eyes>& eyes);
// Both eyes alone, each on a patch of skin that hides whatever eyes lie below it; clear elsewhere.
void drawEyes(QPainter& painter, const Eyes& eyes);
// The region the patches of drawEyes cover, in design units.
QRectF eyeRegion();

// drawFace onto a clear premultiplied RGBA square of `side` pixels.
QImage face(int side, const Sway& sway, const std::optional<Eyes>& eyes);

}  // namespace MacPortraitDrawing
