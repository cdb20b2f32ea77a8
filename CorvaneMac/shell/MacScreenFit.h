#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Where a window goes on the user's screens. Coordinates are y-up points: origin at the bottom left
// of the primary screen, QRectF::y() is a frame's bottom edge and y() + height() its top edge.
// Screens are given by their visible frames, the primary screen first. Pure; never fails.

// The screen that best holds `rect`: the largest intersection (any intersection beats none), the
// earlier screen on ties, the first screen when none meets it; none without screens.
std::optional<QRectF> bestScreenFrame(const QList<QRectF>& screens, const QRectF& rect);

// `size` hung from `topLeft`, moved 8 points inside the best screen; the size is kept.
QRectF clampFrameToScreens(const QList<QRectF>& screens, QPointF topLeft, QSizeF size);

// The same after shrinking the size to the screen less 16 points; the screen is the one around
// the top-left corner (a 300 x 56 rectangle hung from it).
QRectF fitFrameToScreens(const QList<QRectF>& screens, QPointF topLeft, QSizeF size);
