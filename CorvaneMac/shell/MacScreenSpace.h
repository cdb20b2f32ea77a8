#pragma once

#include <QList>
#include <QRect>
#include <QRectF>

class QScreen;

// The one adapter between Qt's y-down screen coordinates and the y-up points that the placement
// rules use (origin at the bottom left of the primary screen). The flip is its own inverse.
namespace MacScreenSpace {

QRectF toYUp(const QRectF& yDown);
// Rounded to whole pixels, as window geometry is.
QRect toYDown(const QRectF& yUp);
// The available geometry of every screen, primary first, y-up; empty without screens.
QList<QRectF> visibleFrames();
// Full screen frames, y-up, primary first.
QList<QRectF> screenFrames();

}  // namespace MacScreenSpace
